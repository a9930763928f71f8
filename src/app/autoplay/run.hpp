#pragma once
// What the autoplay's drivers (the menu's and the level's) ask of the run they play in, and where they
// report a level's end. The run (autoplay.cpp) keeps the wanted levels, the results and the store
// check; a driver only plays the scene in front of it.

#include <string>

namespace vantor::autoplay {

class Run {
public:
    // The wanted level being worked towards; 0 when every wanted level has ended.
    virtual int wanted() const = 0;
    // After the last wanted level: the run waits for the next scene, then checks the store.
    virtual bool closing() const = 0;
    virtual bool finished() const = 0;
    // The wanted level has ended (won, or why not): its line, and on to the next.
    virtual void level_ended(bool won, const std::string& how) = 0;
    // The run stops here.
    virtual void finish() = 0;

protected:
    ~Run() = default;
};

} // namespace vantor::autoplay
