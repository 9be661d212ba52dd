/*
 * Declares unique_ptr types whose deleters hand each libheif context, image handle or image back
 * to its own libheif release call once, when the owner is reset or leaves scope.
 */
#pragma once

#include <libheif/heif.h>

#include <memory>

// Owners of libheif's objects, each released the way libheif says.
namespace pairwell::heif {

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};

using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;

}  // namespace pairwell::heif
