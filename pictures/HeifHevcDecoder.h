// HEVC for libheif through libde265 with a worker thread per core for a whole frame. libheif's own
// libde265 decoder starts a single worker, so a photo's frame decodes on one core,
// though encoders write wavefront rows that libde265 decodes side by side. This one is
// registered through libheif's public plugin interface, so libheif still reads the
// container, puts grids together, turns the picture and converts its colours.
#pragma once

class THeifDecoderPlugin;

// The plugin (pictures/HeifPlugin.h): libheif's table of its calls, for the tests and
// the fuzz target that feed it bytes straight; registered with libheif after heif_init;
// turned off by the test that compares it with libheif's own; its count of pictures.
THeifDecoderPlugin& HeifHevcDecoder();
