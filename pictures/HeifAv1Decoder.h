// AV1 for libheif through dav1d, with dav1d's log taken in rather than printed. libheif's
// own dav1d decoder leaves dav1d logging to stderr, so a damaged AVIF file put lines
// such as "Error parsing OBU data" before the program's own, and its failure said only
// "Unspecified". This one gives dav1d's first line as the reason, and dav1d is told
// the program's size limit. Registered through libheif's public plugin interface, so
// libheif still reads the container, puts grids together, turns the picture and
// converts its colours.
#pragma once

class THeifDecoderPlugin;

// The plugin (pictures/HeifPlugin.h): libheif's table of its calls, for the tests and
// the fuzz target that feed it bytes straight; registered with libheif after heif_init;
// turned off by the test that compares it with libheif's own; its count of pictures.
THeifDecoderPlugin& HeifAv1Decoder();
