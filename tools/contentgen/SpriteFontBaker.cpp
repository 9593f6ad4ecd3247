/*
 * Renders the glyphs of each listed font into one sheet and writes a text file that tells where
 * each glyph lies on it. Bake first places the cells row by row, which fixes the sheet's height,
 * and then copies the pixels and writes the metrics from those same cells.
 */
#include "SpriteFontBaker.h"

#include "AtomicFile.h"
#include "FontBaker.h"
#include "FontFace.h"
#include "Image.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace contentgen {

namespace {

struct SpriteFontEntry {
    const char* Key;
    const char* FontFile;
    int PixelSize;
};

const SpriteFontEntry SPRITE_FONTS[] = {
    {"fonts/spritefont22", "DejaVuSans.ttf", 22},
};

constexpr int SHEET_WIDTH = 512;
constexpr int GAP = 2; // between cells, so filtering never reaches a neighbour

void Bake(const SpriteFontEntry& entry, const std::filesystem::path& fontDir,
          const std::filesystem::path& contentDir)
{
    FontFace face(fontDir / entry.FontFile, entry.PixelSize);
    struct Cell {
        char32_t Code;
        GlyphBitmap Bitmap;
        int X = 0, Y = 0;
    };
    std::vector<Cell> cells;
    // Characters the face has no glyph for get neither a cell nor a glyph line.
    for (char32_t c : FontBaker::Characters())
        if (face.HasGlyph(c))
            cells.push_back({c, face.Render(c)});
    // Rows of cells in character order.
    int x = GAP, y = GAP, rowHeight = 0;
    for (Cell& cell : cells) {
        // The closing gap counts too: at x 490 a 20-pixel glyph just fits (490 + 20 + 2 = 512), at
        // x 491 it starts a new row below the tallest glyph of this one.
        if (x + cell.Bitmap.Width + GAP > SHEET_WIDTH) {
            x = GAP;
            y += rowHeight + GAP;
            rowHeight = 0;
        }
        cell.X = x;
        cell.Y = y;
        x += cell.Bitmap.Width + GAP;
        rowHeight = std::max(rowHeight, cell.Bitmap.Height);
    }
    Image sheet(SHEET_WIDTH, y + rowHeight + GAP);
    const int ascender = face.Ascender();
    std::ostringstream metrics;
    metrics << "spritefont lineSpacing=" << face.LineHeight() << " spacing=0 default=" << int('?') << "\n";
    for (const Cell& cell : cells) {
        for (int row = 0; row < cell.Bitmap.Height; ++row)
            for (int col = 0; col < cell.Bitmap.Width; ++col) {
                // Coverage goes to all four channels, which gives white already multiplied by its
                // alpha.
                float a = cell.Bitmap.Coverage[size_t(row) * cell.Bitmap.Width + col] / 255.0f;
                sheet.At(cell.X + col, cell.Y + row) = {a, a, a, a};
            }
        // The top is turned round to count down from the top of the line: ascender 21 and Top 16
        // give 5.
        metrics << "glyph c=" << uint32_t(cell.Code) << " x=" << cell.X << " y=" << cell.Y
                << " w=" << cell.Bitmap.Width << " h=" << cell.Bitmap.Height << " left=" << cell.Bitmap.Left
                << " top=" << (ascender - cell.Bitmap.Top) << " advance=" << cell.Bitmap.Advance << "\n";
    }
    const auto stem = (contentDir / entry.Key).string();
    std::filesystem::create_directories(std::filesystem::path(stem).parent_path());
    sheet.SaveTexture(stem);
    AtomicFile::Write(stem + ".spritefont", metrics.str());
}

} // namespace

void SpriteFontBaker::BakeAll(const std::filesystem::path& fontDir, const std::filesystem::path& contentDir)
{
    for (const auto& entry : SPRITE_FONTS)
        Bake(entry, fontDir, contentDir);
}

} // namespace contentgen
