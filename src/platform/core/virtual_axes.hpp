#pragma once
// Named virtual input axes: the one place every axis value goes through. On-screen controls
// (Joystick, TouchPad) register an axis of their own while they are switched on and write its value;
// front ends (the runner's `axis`, a window's keys) set values by name through Input, which lands in
// the registered axis when there is one and in a held value of that name otherwise. Reads by name see
// the registered axis first.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace vantor {

class Log;

class VirtualAxis {
public:
    // `follows_input_settings`: false for an axis that always reads its virtual value, even where the
    // platform maps real devices to axes of that name.
    explicit VirtualAxis(std::string name, bool follows_input_settings = true)
        : name_(std::move(name)), follows_input_settings_(follows_input_settings) {}

    const std::string& name() const { return name_; }
    bool follows_input_settings() const { return follows_input_settings_; }
    float value() const { return value_; }
    void update(float value) { value_ = value; }

private:
    std::string name_;
    bool follows_input_settings_;
    float value_ = 0.0f;
};

class VirtualAxes {
public:
    // A second registration under a used name: the error line, then this hook, then the old axis is
    // removed and the new one registered.
    using SecondRegistration = std::function<void(const std::string& name)>;
    void set_log(Log* log) { log_ = log; }
    void set_second_registration(SecondRegistration hook) { second_registration_ = std::move(hook); }

    void register_axis(std::shared_ptr<VirtualAxis> axis);
    // Removes the registered axis of that name (a held value stays).
    void unregister_axis(std::string_view name);
    bool registered(std::string_view name) const { return registered_.contains(name); }
    VirtualAxis* find(std::string_view name) const;
    // Names whose axes do not follow the input settings (kept as registrations add them).
    bool always_virtual(std::string_view name) const { return always_virtual_.contains(name); }

    // The registered axis's value, else the held value, else 0.
    float value(std::string_view name) const;
    // Writes the registered axis of that name, or holds the value under the name (0 lets it go).
    void set_value(std::string_view name, float value);
    // Nothing registered or held and nothing always virtual.
    bool empty() const { return registered_.empty() && held_.empty(); }
    void clear();

private:
    std::map<std::string, std::shared_ptr<VirtualAxis>, std::less<>> registered_;
    std::map<std::string, float, std::less<>> held_;
    std::set<std::string, std::less<>> always_virtual_;
    Log* log_ = nullptr;
    SecondRegistration second_registration_;
};

} // namespace vantor
