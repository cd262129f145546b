// HEVC for libheif through libde265 with a worker thread per core for a whole frame. libheif's own
// libde265 decoder starts a single worker, so a photo's frame decodes on one core,
// though encoders write wavefront rows that libde265 decodes side by side. This one is
// registered through libheif's public plugin interface, so libheif still reads the
// container, puts grids together, turns the picture and converts its colours.
#pragma once

#include <cstdint>

struct heif_decoder_plugin;

// The plugin: for the fuzz target, which feeds it bytes straight.
const heif_decoder_plugin& HeifHevcDecoder();

// Registers the plugin with libheif, after heif_init; false when libheif refuses it.
bool RegisterHeifHevcDecoder();

// Whether libheif is to choose this decoder for HEVC (true unless set): the test that
// compares it with libheif's own turns it off for the other side.
void SetHeifHevcDecoderEnabled(bool Value);

// How many pictures this decoder has handed to libheif so far.
std::uint64_t HeifHevcDecoderPictures();
