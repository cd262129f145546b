// AV1 for libheif through dav1d, with dav1d's log taken in rather than printed. libheif's
// own dav1d decoder leaves dav1d logging to stderr, so a damaged AVIF file put lines
// such as "Error parsing OBU data" before the program's own, and its failure said only
// "Unspecified". This one gives dav1d's first line as the reason, and dav1d is told
// the program's size limit. Registered through libheif's public plugin interface, so
// libheif still reads the container, puts grids together, turns the picture and
// converts its colours.
#pragma once

#include <cstdint>

struct heif_decoder_plugin;

// The plugin: for the tests and the fuzz target, which feed it bytes straight.
const heif_decoder_plugin& HeifAv1Decoder();

// Registers the plugin with libheif, after heif_init; false when libheif refuses it.
bool RegisterHeifAv1Decoder();

// Whether libheif is to choose this decoder for AV1 (true unless set): the test that
// compares it with libheif's own turns it off for the other side.
void SetHeifAv1DecoderEnabled(bool Value);

// How many pictures this decoder has handed to libheif so far.
std::uint64_t HeifAv1DecoderPictures();
