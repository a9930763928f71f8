#include "social_sharing.hpp"

#include "platform/core/engine.hpp"

namespace vantor {

namespace {
// The send intent's action and the plain-text type, as the phone's intent interface spells them.
constexpr const char* action_send = "android.intent.action.SEND";
constexpr const char* plain_text = "text/plain";
} // namespace

const ClassInfo& SocialMedia_Sharing::info() {
    static const ClassInfo table =
        ClassBuilder<SocialMedia_Sharing>("SocialMedia_Sharing")
            .field("AppstoreLink", &SocialMedia_Sharing::AppstoreLink)
            .field("name", &SocialMedia_Sharing::name)
            .handler("ShareOnAllAppsInstalled", &SocialMedia_Sharing::ShareOnAllAppsInstalled)
            .build();
    return table;
}

void SocialMedia_Sharing::ShareOnAllAppsInstalled() {
    // The intent is started as it is, not wrapped in a chooser; empty extras are shared as empty.
    engine().share().share(ShareRequest{action_send, plain_text, name, AppstoreLink});
}

} // namespace vantor
