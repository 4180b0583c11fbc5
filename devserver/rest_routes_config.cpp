// Configuration: the bootstrap configuration, the app-update policy and the legal pages.

#include "devserver/json_input.h"
#include "devserver/rest_routes.h"

namespace devserver {

// Serves two fixed legal pages, the addresses the app starts from, and an update check worked out
// from state.appUpdate. The pages are built once, at registration, while the two API handlers hold
// `state` by reference and read it on each request, so a changed environment or policy shows in
// the next answer. `state` must therefore outlive the routes.
void AddConfigRoutes(Server& server, BackendState& state) {
  // The legal pages the login screen opens in the browser.
  for (auto [path, title] : {std::pair{"/legal/terms.html", "Terms of Service"},
                             std::pair{"/legal/privacy.html", "Privacy Policy"}}) {
    std::string page = std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>") +
                       title + "</title></head><body><h1>Mervalo " + title +
                       "</h1><p>Development copy.</p></body></html>";
    // The page is captured by value because `page` ends with this pass of the loop, long before a
    // request arrives.
    server.Route("GET", path, [page](const Request&) {
      return Response{200, page, {{"Content-Type", "text/html; charset=utf-8"}}};
    });
  }

  state.AddRoute(server, "GET", "/api/config/bootstrap", [&state](const Request&) {
    // The asset address ends in "/content", the root above the "/content/modules/" paths of the
    // module files.
    return Response::Json(200, {{"environment", state.environment},
                                {"assetCdnUrl", state.BaseUrl() + "/content"},
                                {"wsNamespace", "/ws"},
                                {"sessionWebSocketPath", "/ws/session"},
                                {"paymentServerBaseUrl", state.BaseUrl()}});
  });

  state.AddRoute(server, "GET", "/api/config/app-update", [&state](const Request& request) {
    const AppUpdatePolicy& policy = state.appUpdate;
    // The platform is only echoed in the answer; the same policy applies whatever it says.
    const std::string platform = QueryText(request, "platform").value_or("android");
    const std::string versionName = QueryText(request, "currentVersionName").value_or("");
    auto codeText = QueryText(request, "currentVersionCode");
    // The version code is the one required parameter, as both decisions below compare against it.
    if (!codeText) return Response::Error(400, "currentVersionCode is required");
    // The upper bound is the largest signed 32-bit value; text that does not parse within the
    // range is refused, not clamped.
    auto parsed = ParseWholeNumber(*codeText, 0, 2147483647);
    if (!parsed)
      return Response::Error(400,
                             "currentVersionCode must be a whole number between 0 and "
                             "2147483647");
    std::int64_t code = *parsed;
    // With latest 12 and minimum 10, code 12 needs nothing, 11 sets needsUpdate only, and 9 sets
    // both flags. A disabled policy leaves both false, though its other fields are still sent.
    bool needsUpdate = policy.enabled && code < policy.latestVersionCode;
    // Tested apart from needsUpdate, so the policy should keep its minimum no higher than its
    // latest: with latest 5 and minimum 8, code 6 would be required to update without needing one.
    bool required = policy.enabled && code < policy.minSupportedVersionCode;
    // Empty text goes out as JSON null, so the client can tell "not set" by type. The title,
    // message and policy version names skip this and are sent even when empty.
    auto orNull = [](const std::string& s) {
      return s.empty() ? nlohmann::json() : nlohmann::json(s);
    };
    return Response::Json(200, {{"platform", platform},
                                {"enabled", policy.enabled},
                                {"latestVersionCode", policy.latestVersionCode},
                                {"latestVersionName", policy.latestVersionName},
                                {"minSupportedVersionCode", policy.minSupportedVersionCode},
                                {"minSupportedVersionName", policy.minSupportedVersionName},
                                {"title", policy.title},
                                {"message", policy.message},
                                {"storeUrl", orNull(policy.storeUrl)},
                                {"apkUrl", orNull(policy.apkUrl)},
                                {"currentVersionCode", code},
                                {"currentVersionName", orNull(versionName)},
                                {"needsUpdate", needsUpdate},
                                {"required", required},
                                {"downloadUrl", orNull(policy.downloadUrl)}});
  });
}

}  // namespace devserver
