/*
 * Reads the level table from JSON, holds the engine's copy of it, and checks a built scene against
 * that copy. Text goes through Table::parse, which walks the rows with a RowReader and answers
 * with a whole table or a list of problems, so a partly good table does not get out. load stores
 * the result in the engine's Loaded record, and table hands it out, calling load first if no load
 * has been tried. read parses a folder's file without touching that record. check_scene runs after
 * all this, because it needs both the table and the scene's objects.
 */
#include "levels.hpp"

#include "level_manager.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scene_loader.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace vantor::levels {

namespace {

// Text from the file is matched against this list and the one below, not against the enums, so an
// enumerator missing here is refused by parse and by finish_named even when finish_name has a case
// for it.
constexpr Finish finishes[] = {Finish::none,           Finish::plane_passengers, Finish::two_pedestrians,
                               Finish::roof_people,    Finish::injured_delivery, Finish::getaway_car,
                               Finish::carried_man,    Finish::drowning_girl};
constexpr Plan plans[] = {Plan::fight_them_all,    Plan::rescue_the_passengers, Plan::rescue_the_pedestrians,
                          Plan::rescue_from_the_roof, Plan::deliver_the_woman,  Plan::carry_the_man,
                          Plan::save_the_girl};

// Builds the "expected one of ..." part of an error from the same array the match runs over, so
// the message cannot list a name that would be refused. The array size N is deduced from the
// argument.
template <class E, std::size_t N>
std::string names_of(const E (&all)[N], std::string_view (*name)(E)) {
    std::string out;
    for (E e : all) {
        if (!out.empty()) out += ", ";
        out += name(e);
    }
    return out;
}

// Reads one row into `l`; each problem goes to `problem` with the row's path.
class RowReader {
public:
    // Row, problem list and file label are held by reference and have to outlive the reader; parse
    // makes one reader per row, inside the loop. The path is the reader's own copy.
    RowReader(const Json& row, std::string path, std::vector<std::string>& problems, const std::string& file)
        : row_(row), path_(std::move(path)), problems_(problems), file_(file) {}

    // An empty key puts the problem on the row itself: path "/levels/2" gives "/levels/2: ...",
    // and with key "plan" it gives "/levels/2/plan: ...".
    void problem(const std::string& key, const std::string& what) {
        problems_.push_back(file_ + ": " + path_ + (key.empty() ? "" : "/" + key) + ": " + what);
    }
    // A missing required key is reported against the row, as there is no value to point at.
    // Callers return on nullptr either way, which leaves the default of the Level field in place.
    const Json* find(const char* key, bool required) {
        auto it = row_.find(key);
        if (it != row_.end()) return &*it;
        if (required) problem("", std::string("expected \"") + key + "\"");
        return nullptr;
    }
    // `out` is written only after the value passes, so a refused number leaves the field's default
    // behind.
    void whole(const char* key, std::int32_t& out, std::int32_t least, bool required) {
        const Json* j = find(key, required);
        if (!j) return;
        // The integer test comes first so that get runs on integers only. The range is tested in
        // 64 bits before narrowing: 2147483648 is refused here, where a plain cast would turn it
        // into a negative number.
        if (!j->is_number_integer() || j->get<std::int64_t>() < least ||
            j->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
            problem(key, "expected a whole number of at least " + std::to_string(least) + ", found " +
                             describe_json(*j));
            return;
        }
        out = static_cast<std::int32_t>(j->get<std::int64_t>());
    }
    void seconds(const char* key, float& out) {
        const Json* j = find(key, true);
        if (!j) return;
        const double v = j->is_number() ? j->get<double>() : 0.0;
        // Written as !(v > 0.0) so that a NaN would fail too. The upper bound keeps the cast below
        // within what a float can hold.
        if (!j->is_number() || !(v > 0.0) || v > std::numeric_limits<float>::max()) {
            problem(key, "expected a number of seconds above 0, found " + describe_json(*j));
            return;
        }
        out = static_cast<float>(v);
    }
    // An empty string is refused even for an optional key. That lets the checks at the end of
    // parse read an empty field as "left out".
    void text(const char* key, std::string& out, bool required) {
        const Json* j = find(key, required);
        if (!j) return;
        if (!j->is_string() || j->get<std::string>().empty()) {
            problem(key, "expected a text, found " + describe_json(*j));
            return;
        }
        out = j->get<std::string>();
    }
    void path(const char* key, std::string& out) {
        const Json* j = find(key, false);
        if (!j) return;
        // "/Missions/L3" passes; "Missions/L3", "/" and "/Missions/" do not. add_levels splits
        // `content` at its last slash and uses what follows as the object's name, so that last
        // part must not be empty.
        if (!j->is_string() || !j->get<std::string>().starts_with('/') || j->get<std::string>().size() < 2 ||
            j->get<std::string>().ends_with('/')) {
            problem(key, "expected the path of an object of the Gameplay scene (\"/Missions/L3\"), found " +
                             describe_json(*j));
            return;
        }
        out = j->get<std::string>();
    }
    void flag(const char* key, bool& out) {
        const Json* j = find(key, false);
        if (!j) return;
        // There is no conversion from numbers or text: 1 and "true" are both refused.
        if (!j->is_boolean()) {
            problem(key, "expected true or false, found " + describe_json(*j));
            return;
        }
        out = j->get<bool>();
    }
    // `name` is the enum's naming function, and the comparison is exact, so "None" does not match
    // "none". A value that is no string and a string that matches nothing both fall through to the
    // one message at the end.
    template <class E, std::size_t N>
    void choice(const char* key, E& out, const E (&all)[N], std::string_view (*name)(E), bool required) {
        const Json* j = find(key, required);
        if (!j) return;
        if (j->is_string())
            for (E e : all)
                if (name(e) == j->get<std::string>()) {
                    out = e;
                    return;
                }
        problem(key, "expected one of " + names_of(all, name) + ", found " + describe_json(*j));
    }

private:
    const Json& row_;
    std::string path_;
    std::vector<std::string>& problems_;
    const std::string& file_;
};

// The keys a row may have. The message for an unknown key in parse spells the same list out by
// hand, so a new key belongs in both places, besides the call that reads it.
constexpr std::string_view row_keys[] = {"number", "time_limit", "briefing",  "knockouts", "finish", "flight",
                                         "plan",   "content",    "start",     "cut_scene", "file",   "use"};

// The engine's table, and the text it was read from.
struct Loaded {
    // Set as soon as a load is tried, whether or not it succeeds, so that table() does not read
    // and log a bad file again at every call.
    bool read = false;
    // Kept to recognise an unchanged file; emptied together with the table when a load fails.
    std::string text;
    Table table;
};

} // namespace

// Faults of the document as a whole return at once, while faults in rows are gathered so that one
// run shows them all. A single problem is enough to withhold the table.
std::variant<Table, std::string> Table::parse(const std::string& text, const std::string& file_label) {
    std::string problem;
    const auto doc = parse_json_document(text, problem);
    if (!doc) return file_label + ": " + problem;
    std::vector<std::string> problems;
    Table table;
    // find is asked only of an object. For anything else the iterator is end(), and the tests
    // below are ordered so that it is not dereferenced.
    const auto levels = doc->is_object() ? doc->find("levels") : doc->end();
    if (!doc->is_object() || levels == doc->end() || !levels->is_array() || levels->empty())
        return file_label + ": /levels: expected a list of the levels, level 1 first";
    for (auto it = doc->begin(); it != doc->end(); ++it)
        if (it.key() != "levels") problems.push_back(file_label + ": /" + it.key() + ": unknown key; expected levels");
    for (std::size_t i = 0; i < levels->size(); ++i) {
        const Json& row = (*levels)[i];
        // Paths count from 0 and levels from 1: "/levels/0" is level 1.
        const std::string path = "/levels/" + std::to_string(i);
        if (!row.is_object()) {
            problems.push_back(file_label + ": " + path + ": expected a level, found " + describe_json(row));
            // Skipping the row shifts the later ones in table.rows_, which does no harm because
            // the problem just added keeps the table from being returned.
            continue;
        }
        RowReader r(row, path, problems, file_label);
        // A misspelt optional key such as "knockout" would otherwise be passed over and its field
        // left at the default.
        for (auto it = row.begin(); it != row.end(); ++it)
            if (std::find(std::begin(row_keys), std::end(row_keys), it.key()) == std::end(row_keys))
                r.problem(it.key(), "unknown key; expected one of number, time_limit, briefing, knockouts, "
                                    "finish, flight, plan, content, start, cut_scene, file, use");
        Level l;
        // Taken after the unknown-key check, so that an extra key does not switch off the checks
        // below that compare with this count.
        const std::size_t before = problems.size();
        r.whole("number", l.number, 1, true);
        // Compared only when the number itself was read; otherwise the default 0 would bring a
        // second complaint. The row at index 8 has to say 9, which is what lets Table::level find
        // a row by index.
        if (problems.size() == before && l.number != static_cast<std::int32_t>(i) + 1)
            r.problem("number", "expected " + std::to_string(i + 1) + ": row " + std::to_string(i + 1) +
                                    " is level " + std::to_string(i + 1) + ", found " +
                                    std::to_string(l.number));
        r.seconds("time_limit", l.time_limit);
        r.text("briefing", l.briefing, true);
        r.whole("knockouts", l.knockouts, 0, false);
        r.choice("finish", l.finish, finishes, finish_name, false);
        r.flag("flight", l.flight);
        r.choice("plan", l.plan, plans, plan_name, true);
        r.path("content", l.content);
        r.path("start", l.start);
        r.path("cut_scene", l.cut_scene);
        r.text("file", l.file, false);
        r.text("use", l.use, false);
        // Rules between fields are tested only when every field was read. A knockouts of "ten"
        // leaves 0 in the level, and without this condition the row would also be blamed for
        // having nothing that wins it.
        if (problems.size() == before) {
            if (l.knockouts == 0 && l.finish == Finish::none)
                r.problem("", "nothing wins the level: expected \"knockouts\" above 0 or a \"finish\"");
            if (!l.file.empty() && (l.use.empty() || l.content.empty()))
                r.problem("file", "a level file needs \"use\" (its template) and \"content\" (where it is placed)");
            if (l.file.empty() && !l.use.empty()) r.problem("use", "a template to place needs its \"file\"");
        }
        table.rows_.push_back(std::move(l));
    }
    if (!problems.empty()) {
        std::string all;
        for (const auto& p : problems)
            all += (all.empty() ? "" : "\n") + p;
        return all;
    }
    return table;
}

std::filesystem::path file_of(const std::filesystem::path& scenes_dir) {
    return scenes_dir / file_name;
}

// Uses the error_code form, so a folder that cannot be examined gives false and not an exception.
// add_levels uses the answer to tell a folder without a table from one whose table is bad.
bool present(const std::filesystem::path& scenes_dir) {
    std::error_code ec;
    return std::filesystem::exists(file_of(scenes_dir), ec);
}

std::variant<Table, std::string> read(const std::filesystem::path& scenes_dir) {
    const auto file = file_of(scenes_dir);
    const auto text = read_scenes_file(file);
    if (!text) return file.string() + ": cannot be read (the level table)";
    return Table::parse(*text, file.string());
}

// Text and table change together: both are replaced on success and both are emptied on failure.
LoadError load(Engine& engine) {
    Loaded& loaded = engine.game_data<Loaded>();
    loaded.read = true;
    const auto file = file_of(engine.scenes_dir());
    auto text = read_scenes_file(file);
    if (!text) {
        loaded.text.clear();
        loaded.table = {};
        return file.string() + ": cannot be read (the level table)";
    }
    // Text alone is not enough to tell an unchanged file. Before the first load and after a failed
    // one the stored text is empty, and an empty file would match it; the level count sends that
    // case on to parse.
    if (*text == loaded.text && loaded.table.level_count() > 0) return std::nullopt;
    auto parsed = Table::parse(*text, file.string());
    if (auto* problems = std::get_if<std::string>(&parsed)) {
        loaded.text.clear();
        loaded.table = {};
        return *problems;
    }
    loaded.text = std::move(*text);
    // Replacing the table ends the life of the old rows, so a Level pointer or a reference to
    // rows' elements must not be kept across a load.
    loaded.table = std::move(std::get<Table>(parsed));
    return std::nullopt;
}

const Table& table(Engine& engine) {
    Loaded& loaded = engine.game_data<Loaded>();
    if (!loaded.read)
        if (auto err = load(engine)) engine.log().error(*err);
    return loaded.table;
}

// These spellings are the file format as well as message text: changing one makes existing level
// files fail to parse. "?" answers a value outside the enumerators.
std::string_view finish_name(Finish finish) {
    switch (finish) {
    case Finish::none:
        return "none";
    case Finish::plane_passengers:
        return "plane_passengers";
    case Finish::two_pedestrians:
        return "two_pedestrians";
    case Finish::roof_people:
        return "roof_people";
    case Finish::injured_delivery:
        return "injured_delivery";
    case Finish::getaway_car:
        return "getaway_car";
    case Finish::carried_man:
        return "carried_man";
    case Finish::drowning_girl:
        return "drowning_girl";
    }
    return "?";
}

std::string_view plan_name(Plan plan) {
    switch (plan) {
    case Plan::fight_them_all:
        return "fight_them_all";
    case Plan::rescue_the_passengers:
        return "rescue_the_passengers";
    case Plan::rescue_the_pedestrians:
        return "rescue_the_pedestrians";
    case Plan::rescue_from_the_roof:
        return "rescue_from_the_roof";
    case Plan::deliver_the_woman:
        return "deliver_the_woman";
    case Plan::carry_the_man:
        return "carry_the_man";
    case Plan::save_the_girl:
        return "save_the_girl";
    }
    return "?";
}

// Inverse of finish_name by a search through the list, so the two cannot disagree on a spelling.
// Case counts.
std::optional<Finish> finish_named(std::string_view name) {
    for (Finish f : finishes)
        if (finish_name(f) == name) return f;
    return std::nullopt;
}

std::optional<Plan> plan_named(std::string_view name) {
    for (Plan p : plans)
        if (plan_name(p) == name) return p;
    return std::nullopt;
}

LoadError check_scene(Engine& engine, Scene& scene) {
    Level_Manager* manager = nullptr;
    // Class records are compared by address, which matches Level_Manager itself and not a class
    // derived from it, and makes the static_cast below valid. The first match is used.
    for (Behaviour* b : scene.behaviours())
        if (&b->class_info() == &Level_Manager::info()) {
            manager = static_cast<Level_Manager*>(b);
            break;
        }
    if (!manager) return std::nullopt;
    const Table& t = table(engine);
    const std::string file = file_of(engine.scenes_dir()).string();
    // parse refuses an empty list of levels, so a count of 0 means that no table could be loaded.
    if (t.level_count() == 0) return file + ": cannot be read (the level table)";
    std::vector<std::string> problems;
    // Fewer entries than levels are fine, as a row past the end can name its own cut scene; more
    // would belong to no level.
    if (manager->CutScene.size() > t.rows().size())
        problems.push_back(scene.name() + ": Level_Manager.CutScene has " + std::to_string(manager->CutScene.size()) +
                           " entries, more than the " + std::to_string(t.rows().size()) + " levels of " + file);
    for (std::size_t i = 0; i < t.rows().size(); ++i) {
        const Level& l = t.rows()[i];
        const std::string row = file + ": /levels/" + std::to_string(i);
        // One of the level's objects: the row's path and the level manager's field of the level.
        // A field left unset is logged when the level is set up, as any unset field is.
        auto object = [&](const std::string& key, const std::string& path, GameObject* field,
                          const std::string& field_name, bool has_field) {
            // Three cases are problems: a path that finds nothing, no path where the manager has
            // no field either, and a path and a set field that lead to different objects.
            GameObject* by_path = path.empty() ? nullptr : scene.find_path(path);
            if (!path.empty() && !by_path)
                problems.push_back(row + "/" + key + ": the Gameplay scene has no object \"" + path + "\"");
            else if (path.empty() && !has_field)
                problems.push_back(row + ": level " + std::to_string(l.number) + " has no \"" + key +
                                   "\": the level manager's fields name the first " +
                                   std::to_string(level_fields.size()) + " levels only");
            else if (by_path && has_field && field && field != by_path)
                problems.push_back(row + "/" + key + ": \"" + path + "\" is not the object Level_Manager." +
                                   field_name + " names; a level's " + key + " is one object");
        };
        // level_fields covers only the first levels, and the conditionals below keep a later row
        // from indexing past its end.
        const bool has_fields = i < level_fields.size();
        object("content", l.content, has_fields ? (manager->*level_fields[i].objects).get() : nullptr,
               has_fields ? std::string(level_fields[i].objects_name) : std::string(), has_fields);
        object("start", l.start, has_fields ? (manager->*level_fields[i].start).get() : nullptr,
               has_fields ? std::string(level_fields[i].start_name) : std::string(), has_fields);
        // Cut scenes go by the size of the manager's own list, so a level can have the other
        // fields and still need a "cut_scene" path.
        const bool has_cut = i < manager->CutScene.size();
        object("cut_scene", l.cut_scene, has_cut ? manager->CutScene[i].get() : nullptr,
               "CutScene[" + std::to_string(i) + "]", has_cut);
    }
    if (problems.empty()) return std::nullopt;
    std::string all;
    for (const auto& p : problems)
        all += (all.empty() ? "" : "\n") + p;
    return all;
}

} // namespace vantor::levels
