// Must not compile: a lambda with captures as a delayed action (called in place, its closure is gone
// at the first wait). Built with VANTOR_SAFE_FORM the lambda takes its values as parameters.

#include "platform/core/behaviour.hpp"

#include <string>

namespace {

class Blinker : public vantor::Behaviour {
public:
    static const vantor::ClassInfo& info();
    const vantor::ClassInfo& class_info() const override { return info(); }

    void start() override {
        std::string name = "lamp";
#ifdef VANTOR_SAFE_FORM
        start_action(
            [](std::string label, int times) -> vantor::DelayedAction {
                for (int i = 0; i < times; ++i)
                    co_await vantor::seconds(0.5);
                label.clear();
            },
            name, 3);
#else
        start_action([name]() -> vantor::DelayedAction { co_await vantor::seconds(0.5); }());
#endif
    }
};

} // namespace

int main() {
    return 0;
}
