#include "pictures/png_writer.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace pictures {
namespace {

// What the encoder's callbacks learn, for the message the caller prints.
// libpng would otherwise print its own lines ("libpng error: Write Error")
// without the system's reason.
struct PngOutcome {
    std::FILE* stream;
    int write_errno = 0;
    char encoder_message[160] = {};
};

void write_bytes(png_structp png, png_bytep data, std::size_t size) {
    auto* outcome = static_cast<PngOutcome*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, size, outcome->stream) != size) {
        outcome->write_errno = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

// The caller flushes when it commits the file, where a failure is reported.
void flush_nothing(png_structp) {}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* outcome = static_cast<PngOutcome*>(png_get_error_ptr(png));
    std::snprintf(outcome->encoder_message, sizeof outcome->encoder_message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings concern what a reader might make of unusual settings; the image
// written here uses none, so they are not for the user.
void on_warning(png_structp, png_const_charp) {}

}  // namespace

// libpng reports errors by jumping back to setjmp, so nothing here may need
// a destructor between setjmp and the end of the function.
bool write_png_rgba(std::FILE* stream, const std::uint8_t* pixels, int width, int height, std::string& reason) {
    PngOutcome outcome{stream};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &outcome, on_error, on_warning);
    if (!png) {
        reason = "the PNG encoder could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        reason = "the PNG encoder could not start";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        // Read back through libpng's pointer: the callbacks changed the
        // record after setjmp, so a copy the compiler kept may be stale.
        const auto* seen = static_cast<const PngOutcome*>(png_get_error_ptr(png));
        reason = seen->write_errno != 0 ? std::strerror(seen->write_errno)
                                        : std::string("the PNG encoder failed: ") + seen->encoder_message;
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &outcome, write_bytes, flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    for (int row = 0; row < height; ++row) png_write_row(png, pixels + static_cast<std::size_t>(row) * row_bytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace pictures
