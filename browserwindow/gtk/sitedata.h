// Where the engine keeps what pages store.
#pragma once

#include <string>

// Makes the engine's Cache Storage (what service workers keep, such as an offline application's
// shell) live in the profile folder `profile`, beside the pages' other data, while the HTTP
// cache stays in the disposable `cache` folder. The engine keeps both in its cache folder; its
// Cache Storage folder there becomes a link into the profile, made again whenever the cache
// folder was cleared. Cache Storage kept there by an earlier version moves into the profile.
// Where the link cannot be made, the engine keeps it in the cache folder, as before.
void keepCacheStorageInProfile(const std::string& profile, const std::string& cache);
