#pragma once
// The tags of scene objects that code finds or tells apart: the one place that spells them. A scene
// file gives an object its tag ("tag": "Player12"); code names it through these constants, so that a
// renamed tag is renamed here and in the scene files, nowhere else. Tags are compared exactly. The
// engine layer spells none of them: the game hands it the hero's tag (GameHooks::hero_tag, set in
// install_fight_hooks), and scripts/check_layers.sh checks src/platform for each one below.

namespace vantor::tags {

// The hero's object (one of the three player objects, whichever is switched on).
inline constexpr const char* Player = "Player";

inline constexpr const char* Arrow = "Arrow"; // a checkpoint of the guidance arrow (the active one counts)
inline constexpr const char* fire = "fire";   // a fire volume the flying hero flinches in (level 4)

// Mission volumes, each switched on by the one before it when the hero reaches that one.
// Level 1: the falling plane's passengers, picked up and dropped at the ambulance in turn.
inline constexpr const char* Player11 = "Player11";
inline constexpr const char* Player12 = "Player12";
inline constexpr const char* Player13 = "Player13";
inline constexpr const char* Player14 = "Player14";
inline constexpr const char* Player15 = "Player15";
inline constexpr const char* Player16 = "Player16";
// Level 2: the pedestrians at the oil tanker.
inline constexpr const char* Player21 = "Player21";
inline constexpr const char* Player22 = "Player22";
inline constexpr const char* Player23 = "Player23";
inline constexpr const char* Player24 = "Player24";
// Level 4: the roof of the burning office and the ambulance point, by turns (level 6 uses Player1
// for the injured woman's pickup, and for the police car that halts the bus and truck at the stop
// zone).
inline constexpr const char* Player1 = "Player1";
inline constexpr const char* Player2 = "Player2";
inline constexpr const char* Player3 = "Player3";
inline constexpr const char* Player4 = "Player4";
inline constexpr const char* Player5 = "Player5";
inline constexpr const char* Player6 = "Player6";
inline constexpr const char* Player7 = "Player7";
inline constexpr const char* Player8 = "Player8";
inline constexpr const char* Player9 = "Player9"; // the roof's collapse: the mission's own failure
// Level 6: the drop volume at the hospital.
inline constexpr const char* InjuredFinish = "InjuredFinish";

} // namespace vantor::tags
