#pragma once
// The icons of the built-in toast template, drawn here as white shapes on transparent pixels (the
// image's colour tints them, so the dark and light themes both apply): "Info" (a disc with an
// "i"), "Success" (a disc with a check mark), "Warning" (a triangle with "!") and "Error" (a disc
// with a cross). Edges are anti-aliased by 4 x 4 samples a pixel.

#include <memory>
#include <string_view>

#include "base/image.h"

namespace ToastIcons {

// The icon of that name (as the template names its children) at size x size pixels; nullptr for
// an unknown name or a size below 1.
std::shared_ptr<platform::Sprite> Draw(std::string_view name, int size);

}  // namespace ToastIcons
