#pragma once
// Painting of Image and RawImage items, and the check that refuses an item Cairo cannot draw.
//
// A sprite or texture is sampled from the cached surface of just the part it shows (its own
// rectangle, clamped to its texture), tinted by the item's colour. Scaled images are sampled
// bilinearly through a transform whose numbers are exact in Cairo's fixed-point form, so a
// pixel comes out the same whatever region is being repainted around it.

#include <string>

#include "engine/render/draw_list.h"
#include "engine/render/surface_cache.h"

typedef struct _cairo cairo_t;

namespace engine::render {

// Why the item cannot be drawn (a rectangle, border, colour or size that is not a number or lies
// far beyond anything a screen shows); empty when it can.
std::string UnpaintableReason(const DrawItem& item);

// Each paints within the item's clip (the caller saves and restores the context); false when
// the part of the texture it shows could not be made into a surface (larger than Cairo takes).
bool PaintImage(cairo_t* cr, SurfaceCache& cache, const DrawItem& item);
bool PaintRaw(cairo_t* cr, SurfaceCache& cache, const DrawItem& item);
// Marks the cached surfaces the item shows as used this frame.
void KeepSurfaces(SurfaceCache& cache, const DrawItem& item);

}  // namespace engine::render
