/*
 * Writes grey pictures of one size as the pages of an uncompressed TIFF, using libtiff. open fixes
 * the size and depth, each addPage writes one complete page, and finish flushes and closes the
 * file. The handle marks the state: addPage and finish refuse to work without it, and finish
 * clears it so that the destructor does not close it again.
 */
#include "tools/tiff_stack_writer.h"

#include <tiffio.h>

namespace halvex {

TiffStackWriter::~TiffStackWriter() {
    // Closes a stack that never reached finish, for example after a failed page.
    if (file_) TIFFClose(file_);
}

Status TiffStackWriter::open(const std::string& path, int width, int height, int bits, uint32_t pages) {
    if (bits != 8 && bits != 16) return Status::failure(path + ": a TIFF stack is 8 or 16 bits per sample");
    path_ = path;
    width_ = width;
    height_ = height;
    bits_ = bits;
    pages_ = pages;
    // Worked out in double, as the product can pass 32 bits: 7000 pages of 640 x 480 at 16 bits
    // are about 4.3e9 bytes and get BigTIFF ("w8").
    const double bytes = double(width) * height * (bits / 8) * pages;
    // Classic TIFF offsets are 32 bits; leave room for the page directories.
    file_ = TIFFOpen(path.c_str(), bytes > 3.9e9 ? "w8" : "w");
    if (!file_) return Status::failure("cannot write " + path);
    return Status::success();
}

Status TiffStackWriter::addPage(const void* samples) {
    if (!file_) return Status::failure("the TIFF stack is not open");
    // Tags belong to the current page and do not carry over to the next, so they are set again
    // here, before the first row is written.
    TIFFSetField(file_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(file_, TIFFTAG_IMAGEWIDTH, uint32_t(width_));
    TIFFSetField(file_, TIFFTAG_IMAGELENGTH, uint32_t(height_));
    TIFFSetField(file_, TIFFTAG_BITSPERSAMPLE, uint16_t(bits_));
    TIFFSetField(file_, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(file_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(file_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(file_, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // libtiff derives the strip size from the row length, so the width, depth and sample tags must
    // already be set.
    TIFFSetField(file_, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(file_, 0));
    // The tag holds two 16-bit numbers, the page index from zero and the total; a total of 0 means
    // it is not known.
    TIFFSetField(file_, TIFFTAG_PAGENUMBER, uint16_t(written_), uint16_t(pages_ > 65535 ? 0 : pages_));
    const size_t rowBytes = size_t(width_) * size_t(bits_ / 8);
    const auto* bytes = static_cast<const uint8_t*>(samples);
    for (int y = 0; y < height_; ++y) {
        // libtiff takes a non-const row but only reads it for uncompressed data.
        if (TIFFWriteScanline(file_, const_cast<uint8_t*>(bytes + rowBytes * size_t(y)), uint32_t(y), 0) < 0)
            return Status::failure("cannot write page " + std::to_string(written_) + " of " + path_);
    }
    if (!TIFFWriteDirectory(file_))
        return Status::failure("cannot write page " + std::to_string(written_) + " of " + path_);
    // Counted only once the page is complete, so the error messages above name the page that
    // failed.
    ++written_;
    return Status::success();
}

Status TiffStackWriter::finish() {
    if (!file_) return Status::failure("the TIFF stack is not open");
    // TIFFClose returns nothing, so the flush is what can report a failed write. The file is
    // closed either way.
    const bool flushed = TIFFFlush(file_) == 1;
    TIFFClose(file_);
    file_ = nullptr;
    return flushed ? Status::success() : Status::failure("cannot complete " + path_);
}

}  // namespace halvex
