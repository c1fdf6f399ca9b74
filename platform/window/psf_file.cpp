// PC screen font files, read through zlib so that the gzip-compressed files
// of the console packages load as they are installed.
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "platform/window/psf.h"

namespace window {

// Reads a whole font file into memory through zlib, lets parsePsf decode it, and then accepts only
// fonts that fit the text screen. loadConsoleFont calls loadPsf and adds its own wording to the
// problem text, which already begins with the path.
std::optional<ConsoleFont> loadPsf(const std::string& path, std::string& problem) {
    // gzopen can fail without setting errno, so a value left by an earlier call must not be
    // reported as the cause.
    errno = 0;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        problem = path + ": " + (errno != 0 ? std::strerror(errno) : "cannot be opened");
        return std::nullopt;
    }
    std::string bytes;
    char buffer[16384];
    int got = 0;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    int code = Z_OK;
    const char* message = gzerror(file, &code);
    const bool broken = got < 0 || (code != Z_OK && code != Z_BUF_ERROR);
    // Copied before gzclose, which frees the string that gzerror returned.
    const std::string why = broken ? message : "";
    gzclose(file);
    if (broken) {
        problem = path + ": " + why;
        return std::nullopt;
    }
    std::optional<ConsoleFont> font = parsePsf(bytes, problem);
    if (!font) problem = path + ": " + problem;
    return font;
}

std::optional<ConsoleFont> loadConsoleFont(const std::string& path, std::string& problem) {
    std::optional<ConsoleFont> font = loadPsf(path, problem);
    if (!font) {
        problem =
            "cannot read the console font " + problem + " (install Debian's console-data package, which provides it)";
        return std::nullopt;
    }
    // More than 256 glyphs are accepted, so a 512-glyph font passes.
    if (font->width != 8 || font->height != 16 || font->glyphCount < 256) {
        problem = "the console font " + path + " is not an 8 x 16 font of 256 glyphs";
        return std::nullopt;
    }
    return font;
}

}  // namespace window
