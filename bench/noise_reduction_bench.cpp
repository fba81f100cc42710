// What the NoiseReduction filter does to the sampled light factor.
//
// Renders the shadow study with "render only shadows", so that a pixel's
// colour is its light factor:
//   - at a low sampling level through the Render filter alone,
//   - at the same level through Render and then NoiseReduction (its default
//     settings),
//   - at a high sampling level through Render alone, as the converged
//     reference,
// and prints how far each low-level factor lies from the reference, over all
// recorded pixels and over the pixels where objects meet, with the time of
// every pass. Writes the factor maps, error maps and full-colour frames as
// PNGs.
//
//   build/noise_reduction_bench [--width W] [--height H] [--level N]
//       [--reference N] [--threads N] [--repeat N] [--png-dir DIR]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../tests/support/light_factor_stats.h"
#include "../tests/support/shadow_study_fixture.h"
#include "host/images/image_file.h"
#include "host/render/pixel_filter_pass.h"
#include "host/render/render_world.h"

namespace {

using namespace umbrafold;
using testing::FactorError;

struct Options {
  int width = 320, height = 240;
  int level = 2, reference = 16;
  int threads = 2, repeat = 3;
  std::string pngDir = "/tmp";
};

Options parse(int argc, char **argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char *value = argv[i + 1];
    if (key == "--width")
      o.width = std::atoi(value);
    else if (key == "--height")
      o.height = std::atoi(value);
    else if (key == "--level")
      o.level = std::atoi(value);
    else if (key == "--reference")
      o.reference = std::atoi(value);
    else if (key == "--threads")
      o.threads = std::atoi(value);
    else if (key == "--repeat")
      o.repeat = std::atoi(value);
    else if (key == "--png-dir")
      o.pngDir = value;
  }
  o.repeat = std::max(o.repeat, 1);
  return o;
}

// The shortest of repeat runs, in seconds.
double bestSeconds(int repeat, const std::function<void()> &run) {
  double best = 1e30;
  for (int i = 0; i < repeat; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

void writeFactors(const std::string &path, int width, int height,
                  const std::vector<Float3> &f, double gain = 1.0) {
  std::vector<float> rgba(4 * f.size(), 1.0f);
  for (size_t i = 0; i < f.size(); ++i) {
    rgba[4 * i] = float(f[i].r * gain);
    rgba[4 * i + 1] = float(f[i].g * gain);
    rgba[4 * i + 2] = float(f[i].b * gain);
  }
  host::writePng(path, width, height, rgba);
  std::printf("  %s\n", path.c_str());
}

std::vector<Float3> absDifference(const std::vector<Float3> &a,
                                  const std::vector<Float3> &b) {
  std::vector<Float3> d(a.size());
  for (size_t i = 0; i < a.size(); ++i)
    d[i] = {std::fabs(a[i].r - b[i].r), std::fabs(a[i].g - b[i].g),
            std::fabs(a[i].b - b[i].b)};
  return d;
}

// The factor a full-colour NoiseReduction output implies: output colour
// over Buff6, on pixels whose colour before the shadow is positive in every
// channel. Returns the largest distance from the shadows-only factor and
// how many pixels were compared.
std::pair<double, long> impliedFactorCheck(const StInfo &st,
                                           const host::Frame &colour,
                                           const std::vector<Float3> &factor) {
  double largest = 0.0;
  long compared = 0;
  for (int i = 0; i < st.width * st.height; ++i) {
    const Float3 c = st.buff6[i];
    if (st.buff1[i] == LWITEM_NULL || !(c.r > 0 && c.g > 0 && c.b > 0))
      continue;
    const float *out = &colour.rgba[4 * size_t(i)];
    largest = std::max({largest, std::fabs(double(out[0]) / c.r - factor[i].r),
                        std::fabs(double(out[1]) / c.g - factor[i].g),
                        std::fabs(double(out[2]) / c.b - factor[i].b)});
    ++compared;
  }
  return {largest, compared};
}

void printRow(const char *region, const FactorError &plain,
              const FactorError &filtered) {
  std::printf("%-26s %7ld   %8.5f %8.5f   %8.5f %8.5f   %7.4f %7.4f\n", region,
              plain.pixels, plain.rmse, filtered.rmse, plain.meanAbs,
              filtered.meanAbs, plain.maxAbs, filtered.maxAbs);
}

} // namespace

int main(int argc, char **argv) {
  const Options o = parse(argc, argv);
  testing::StudySettings settings;
  settings.level = o.level;
  settings.shadowsOnly = 1;
  testing::StudyRender study(o.width, o.height, settings);
  const host::PixelFilter render = study.filter().pixelFilter();
  const host::PixelFilter noiseReduction =
      study.addNoiseReduction().pixelFilter();

  // (a) Render alone; (b) Render, then NoiseReduction.
  host::Frame plain, filtered;
  const double plainSeconds =
      bestSeconds(o.repeat, [&] { plain = study.render({render}, o.threads); });
  const std::vector<Float3> recorded =
      testing::recordedFactors(*study.record());
  const double filteredSeconds = bestSeconds(o.repeat, [&] {
    filtered = study.render({render, noiseReduction}, o.threads);
  });
  const std::vector<Float3> plainFactor = testing::shadowOnlyFactors(plain);
  const std::vector<Float3> filteredFactor =
      testing::shadowOnlyFactors(filtered);

  // The NoiseReduction pass alone, over the Render filter's frame; the
  // record still holds the same frame's buffers.
  host::RenderWorld world(
      study.host().scene(),
      host::Renderer(study.host(), std::vector<host::PixelFilter>{})
          .frameTime(1));
  host::Frame passOutput;
  const double passSeconds = bestSeconds(o.repeat, [&] {
    passOutput = plain;
    host::runPixelFilter(world, noiseReduction, passOutput,
                         host::RenderSettings{o.threads});
  });

  // The same two renders in full colour, for the pictures and to check that
  // output over Buff6 gives the shadows-only factor.
  settings.shadowsOnly = 0;
  study.configure(settings);
  const host::Frame plainColour = study.render({render}, o.threads);
  const host::Frame filteredColour =
      study.render({render, noiseReduction}, o.threads);
  const auto [impliedGap, impliedPixels] =
      impliedFactorCheck(*study.record(), filteredColour, filteredFactor);

  // The converged reference.
  settings.shadowsOnly = 1;
  settings.level = o.reference;
  study.configure(settings);
  host::Frame reference;
  const double referenceSeconds =
      bestSeconds(1, [&] { reference = study.render({render}, o.threads); });
  const std::vector<Float3> referenceFactor =
      testing::shadowOnlyFactors(reference);
  const testing::StudyPixels pixels =
      testing::studyPixels(*study.record(), reference);
  const std::vector<bool> edge = testing::objectEdges(pixels);

  const LWItemID box = study.study().box, ground = study.study().ground;
  auto isRecorded = [&](int i) { return pixels.object[i] != LWITEM_NULL; };
  auto regions = std::vector<std::pair<const char *, std::function<bool(int)>>>{
      {"all recorded", isRecorded},
      {"penumbra (0.02 < ref < 0.98)",
       [&](int i) {
         return isRecorded(i) && referenceFactor[i].r > 0.02f &&
                referenceFactor[i].r < 0.98f;
       }},
      {"not edge", [&](int i) { return isRecorded(i) && !edge[i]; }},
      {"edge", [&](int i) { return isRecorded(i) && edge[i]; }},
      {"edge, box", [&](int i) { return edge[i] && pixels.object[i] == box; }},
      {"edge, ground",
       [&](int i) { return edge[i] && pixels.object[i] == ground; }},
  };

  std::printf("shadow study %dx%d, %d threads; light factor at sampling "
              "level %d against level %d\n",
              o.width, o.height, o.threads, o.level, o.reference);
  std::printf("NoiseReduction defaults: fpix 5, norm_err 0.1, dist_err 0.15\n");
  std::printf("\n%-26s %7s   %-17s   %-17s   %-15s\n", "", "", "RMSE",
              "mean |diff|", "max |diff|");
  std::printf("%-26s %7s   %8s %8s   %8s %8s   %7s %7s\n", "region", "pixels",
              "Render", "+NR", "Render", "+NR", "Render", "+NR");
  for (const auto &[name, select] : regions)
    printRow(name,
             testing::compareFactors(plainFactor, referenceFactor, select),
             testing::compareFactors(filteredFactor, referenceFactor, select));

  std::printf("\n%-44s %9s\n", "pass (best of repeats)", "seconds");
  std::printf("%-44s %9.4f\n",
              ("level " + std::to_string(o.level) + ", Render").c_str(),
              plainSeconds);
  std::printf("%-44s %9.4f\n",
              ("level " + std::to_string(o.level) + ", Render + NoiseReduction")
                  .c_str(),
              filteredSeconds);
  std::printf("%-44s %9.4f\n", "NoiseReduction pass alone", passSeconds);
  std::printf(
      "%-44s %9.4f\n",
      ("level " + std::to_string(o.reference) + ", Render (reference)").c_str(),
      referenceSeconds);

  std::printf("\nchecks\n");
  std::printf(
      "  Render output = Buff7 on every recorded pixel: %s\n",
      testing::compareFactors(plainFactor, recorded, isRecorded).maxAbs == 0.0
          ? "yes"
          : "NO");
  std::printf("  NoiseReduction pass alone = its render: %s\n",
              passOutput.rgba == filtered.rgba ? "yes" : "NO");
  std::printf("  full colour: output / Buff6 vs shadows-only factor, "
              "largest gap %.3g over %ld pixels\n",
              impliedGap, impliedPixels);

  std::printf("\npictures\n");
  const std::string dir = o.pngDir + "/";
  const int w = o.width, h = o.height;
  writeFactors(dir + "nr_factor_unfiltered.png", w, h, plainFactor);
  writeFactors(dir + "nr_factor_filtered.png", w, h, filteredFactor);
  writeFactors(dir + "nr_factor_reference.png", w, h, referenceFactor);
  writeFactors(dir + "nr_error_unfiltered_x4.png", w, h,
               absDifference(plainFactor, referenceFactor), 4.0);
  writeFactors(dir + "nr_error_filtered_x4.png", w, h,
               absDifference(filteredFactor, referenceFactor), 4.0);
  host::writePng(dir + "nr_colour_unfiltered.png", w, h, plainColour.rgba);
  host::writePng(dir + "nr_colour_filtered.png", w, h, filteredColour.rgba);
  std::printf("  %snr_colour_unfiltered.png\n  %snr_colour_filtered.png\n",
              dir.c_str(), dir.c_str());
  return 0;
}
