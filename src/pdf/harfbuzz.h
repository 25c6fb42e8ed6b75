// Blobs de HarfBuzz con dueño único; solo para los .cpp de pdf/ que llaman a HarfBuzz.
#pragma once

#include <hb.h>

#include <memory>

// Libera un blob de HarfBuzz.
struct BorraBlobHB {
  void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
using BlobHB = std::unique_ptr<hb_blob_t, BorraBlobHB>;
