// The built-in assets: the GResource compiled into the binary, and the zolvira:// scheme that
// serves its web/ part to the main window.
#pragma once

#include "shell/app_error.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace zolvira {

// Text of a resource file ("scripts/bridge.js", "engine/engine.js"); nullopt when not built in.
std::optional<std::string> ReadAsset(const std::string& name);

// The media type an asset is served with, from its extension.
std::string AssetMimeType(const std::string& path);

// A path of the scheme that may name an asset: no "..", no empty or hidden segments, no escapes.
bool IsServablePath(const std::string& path);

// Registers zolvira:// on the context: serves zolvira://app/<path> from web/<path> of the
// resource with `policy` as its Content-Security-Policy; anything else ends in an error.
void RegisterAssetScheme(WebKitWebContext* context, const std::string& policy);

}  // namespace zolvira
