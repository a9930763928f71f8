#pragma once
// The front end's controller: switches the menu's panels from its buttons (one page at a time: the
// main panel, level selection or the character panel), gates the banner and the exit interstitial
// behind the accepted privacy notice, opens the rate, publisher and privacy pages, and pays a
// completed rewarded video 100 points of score.

#include "platform/core/behaviour.hpp"
#include "platform/core/components.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

#include <cstdint>
#include <string>

namespace vantor {

class Main_Menu : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr std::int32_t reward_points = 100;
    static constexpr float not_watched_seconds = 0.5f;

    // Configured fields, in declaration order.
    ObjRef Main_Penal;
    ObjRef Level_Selection;
    ObjRef Exit_Penal;
    ObjRef Setting_Penal;
    ObjRef Privicy_Penal;
    ObjRef CharacterSelction;
    ObjRef SelctButton;
    ObjRef Sound_Penal;
    ObjRef NotReard;

    // The three outbound pages: settings of the scene, not of the code.
    std::string RateUrl = "https://play.google.com/store/apps/details?id=com.vantorgames.vantorrescue";
    std::string MoreUrl = "https://play.google.com/store/apps/dev?id=vantorgames";
    std::string PrivacyUrl = "https://vantorgames.example.com/privacy-policy.html";

    // Level selection was opened (set by Play and Sea_Mode).
    static inline std::int32_t C = 0;
    // A rewarded video has paid; the character selection refreshes its score and clears it.
    static inline bool Rewardtrue = false;

    void start() override;

    void Play();
    void Sea_Mode();
    void Sea_Selection_Back();
    void SelelctLevel(int level);
    void LevelSlect();
    void Setting();
    void SettingOk();
    void SoundPenal();
    void SettingPenalAccept();
    void RateUs();
    void More();
    void privicy();
    void PrivicyAccept();
    void Exit();
    void ExitYes();
    void ExitNo();
    void Reward();
    void buttonClicked();

    // The rewarded video's completion callback.
    void CompleteMethod(bool completed, const std::string& advertiser);
    DelayedAction Rewardwait();

private:
    void open_page(const std::string& url, const char* setting);
};

} // namespace vantor
