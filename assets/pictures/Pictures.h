#pragma once
// The twelve picture generators, in the order the slideshow shows them.
#include "PictureTypes.h"

IndexedPicture MakeMandelbrotZoom();  // 001
IndexedPicture MakeSinePlasma();  // 002
IndexedPicture MakeSpheresOverChequers();  // 003
IndexedPicture MakeVoxelDusk();  // 004
IndexedPicture MakeTunnel();  // 005
IndexedPicture MakeInterferenceRings();  // 006
IndexedPicture MakeFire();  // 007
IndexedPicture MakeMetaballs();  // 008
IndexedPicture MakeStarfield();  // 009
IndexedPicture MakeTorusOverCopperBars();  // 010
IndexedPicture MakeFinale();  // 011
IndexedPicture MakeBoxesInTheSky();  // 012
