// The built-in assets: the GResource compiled into the binary, and the zolvira:// scheme that
// serves its web/ part to the main window.
#pragma once

#include "shell/app_error.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>

namespace zolvira {

// Text of a resource file ("scripts/bridge.js", "engine/engine.js"); nullopt when not built in.
std::optional<std::string> ReadAsset(const std::string& name);

// The media type an asset is served with, from its extension.
std::string AssetMimeType(const std::string& path);

// A path of the scheme that may name an asset: no "..", no empty or hidden segments, no escapes.
bool IsServablePath(const std::string& path);

// The address of a visura of the archive on the scheme: the page's origin, kVisuraPath, the id.
inline constexpr char kVisuraPath[] = "/visura/";

// Registers zolvira:// on the context: serves zolvira://app/<path> from web/<path> of the
// resource with `policy` as its Content-Security-Policy, and zolvira://app/visura/<id> read-only
// from the visure archive under `data_dir` (status 400 for an id that is not one, 404 for a
// visura not in the archive); anything else ends in an error.
void RegisterAssetScheme(WebKitWebContext* context, const std::string& policy, std::filesystem::path data_dir);

}  // namespace zolvira
