// Makes the show's twelve pictures as 8-bit BMP files, and a contact sheet of them.
// Usage: make_pictures OUTDIR CONTACTSHEET.png
#include <cstdio>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "Pictures.h"

namespace {

// Pairs a file name, relative to the output folder, with the function that draws the picture.
struct PictureRecipe {
    const char* FileName;
    IndexedPicture (*Make)();
};

// The order here is both the order of writing and the order in which the contact sheet receives
// the pictures.
const PictureRecipe Recipes[] = {
    {"001.bmp", MakeMandelbrotZoom},
    {"002.bmp", MakeSinePlasma},
    {"003.bmp", MakeSpheresOverChequers},
    {"004.bmp", MakeVoxelDusk},
    {"005.bmp", MakeTunnel},
    {"006.bmp", MakeInterferenceRings},
    {"007.bmp", MakeFire},
    {"008.bmp", MakeMetaballs},
    {"009.bmp", MakeStarfield},
    {"010.bmp", MakeTorusOverCopperBars},
    {"011.bmp", MakeFinale},
    {"012.bmp", MakeBoxesInTheSky},
};

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 marks wrong usage, 1 a failed write.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTDIR CONTACTSHEET.png\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    std::vector<IndexedPicture> pictures;
    for (const PictureRecipe& recipe : Recipes) {
        // Each picture is kept after it is written, because the contact sheet needs them all at
        // the end. A failed write stops the run at once, leaving the earlier files in place and
        // the sheet unwritten.
        pictures.push_back(recipe.Make());
        std::string path = folder + "/" + recipe.FileName;
        if (!WriteFileBytes(path, EncodeBmp(pictures.back()))) {
            std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (!WriteContactSheet(argv[2], pictures, 4)) {
        std::fprintf(stderr, "make_pictures: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
