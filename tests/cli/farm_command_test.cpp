// umbrafold render --rows and umbrafold farm without a cluster: bands of a
// frame stack up to the very frame, the dry run prints the script and
// leaves no trace, and what cannot render is refused before submitting.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/source_dir.h"
#include "../support/tool_run.h"
#include "host/cli/farm_job.h"

namespace umbrafold::host::cli {
namespace {

namespace fs = std::filesystem;
using umbrafold::testing::fileBytes;
using umbrafold::testing::runTool;
using umbrafold::testing::sourceDir;
using umbrafold::testing::TestFolder;

// The demo scene, small: "Animation" sampling and the NoiseReduction
// filter (radius 2) on, as stored in it.
const std::vector<std::string> kLook = {
    "--size", "64x48", "--level", "1", "--aa", "1", "--progress", "none"};

// Takes args by value and returns the copy, so a shared list such as kLook stays as it is and a
// call can be nested straight into runTool.
std::vector<std::string> with(std::vector<std::string> args,
                              const std::vector<std::string> &more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::string demo() { return (sourceDir() / "scenes" / "demo.scene").string(); }

// The comparison is on file bytes, so the assembled PNG must match the whole one in its encoding
// as well as its pixels.
TEST(FarmBands, BandsAssembleToTheWholeFrameBitForBit) {
  TestFolder folder("umbrafold-bands");
  const std::string whole = folder.file("whole.png");
  ASSERT_EQ(runTool(with({"render", demo(), "-o", whole}, kLook)).status, 0);
  // Even bands, uneven ones, one band, and bands of 3 rows (the filter
  // reads 2 around each pixel).
  for (const int count : {4, 3, 1, 16}) {
    // The output path comes first and the bands follow in the order splitRows gives them, top row
    // first.
    std::vector<std::string> assemble = {"farm", "assemble",
                                         folder.file("assembled.png")};
    // 48 is the height in kLook's "64x48"; change both together, or the bands no longer cover the
    // frame. A count of 16 gives 48 / 16 = 3 rows a band.
    for (const FarmTask &rows : splitRows(48, count)) {
      // The count is part of the name, so no round can pick up a band left by an earlier one.
      const std::string band =
          folder.file("band-" + std::to_string(count) + "-" +
                      std::to_string(rows.first) + ".png");
      // Both row numbers are inclusive: four bands start with "0-11". The bands ask for two
      // threads while the whole frame names no thread count, so the bytes must not depend on it.
      const auto run = runTool(
          with({"render", demo(), "--rows",
                std::to_string(rows.first) + "-" + std::to_string(rows.last),
                "-o", band, "--threads", "2"},
               kLook));
      ASSERT_EQ(run.status, 0) << run.output;
      assemble.push_back(band);
    }
    const auto run = runTool(assemble);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(fileBytes(folder.file("assembled.png")), fileBytes(whole))
        << count << " bands";
  }
}

TEST(FarmSubmit, DryRunPrintsTheScriptAndWritesNothing) {
  TestFolder folder("umbrafold-dry-run");
  // The blank, apostrophe and dollar sign put the quoting to the test as well. The test never
  // creates "shots" itself.
  const std::string out = folder.file("shots/it's $x/frame.png");
  const auto run = runTool(
      with({"farm", "submit", demo(), "--frames", "1-6", "--chunk", "2", "-o",
            out, "--dry-run", "--cpus", "2", "--partition", "local"},
           {"--size", "64x48"}));
  ASSERT_EQ(run.status, 0) << run.output;
  // Frames 1-6 in chunks of 2 are 1-2, 3-4 and 5-6, so first and last are parallel arrays: index 1
  // gives frames 3 to 4.
  for (const char *line :
       {"#!/bin/bash\n", "#SBATCH --cpus-per-task=2\n",
        "#SBATCH --partition=local\n", "first=(1 3 5)\n", "last=(2 4 6)\n",
        "options=('--size' '64x48')\n", "threads=${SLURM_CPUS_PER_TASK:-1}\n"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
  // Inside single quotes an apostrophe is written by closing the quote, adding an escaped one and
  // opening it again.
  EXPECT_NE(run.output.find("output='" + folder.file("shots/it'\\''s $x") +
                            "/frame.png'"),
            std::string::npos)
      << run.output;
  // Looks for the folder rather than the image, so creating the parent folders alone would already
  // fail.
  EXPECT_FALSE(fs::exists(folder.path / "shots"));
}

TEST(FarmSubmit, WhatCannotRenderIsRefusedNamingTheFile) {
  TestFolder folder("umbrafold-refusals");
  const std::string broken =
      folder.write("broken.scene", "{ Scene { Version 1 } { Settings ");
  // Unlike broken.scene this text has balanced braces; what fails is the image it names, which is
  // never written.
  const std::string gone = folder.write(
      "gone.scene", "{ Scene { Version 1 } { Image \"gone\" \"gone.png\" } "
                    "{ Settings { FrameSize 64 48 } } }");
  fs::create_directories(folder.path / "locked");
  // Read and execute without write: the folder can be entered, but nothing can be created in it.
  fs::permissions(folder.path / "locked",
                  fs::perms::owner_read | fs::perms::owner_exec);
  const bool root = ::geteuid() == 0; // root writes anywhere
  // Status 2 goes with options that do not fit together, 1 with a file or value that is refused.
  struct Case {
    const char *what;
    std::vector<std::string> args;
    int status;
    std::string named;
  } cases[] = {
      {"a scene that does not load",
       {broken, "--frames", "1-2"},
       1,
       "broken.scene"},
      {"a missing image", {gone, "--frames", "1-2"}, 1, "gone.png"},
      {"frames and a frame",
       {demo(), "--frames", "1-2", "--frame", "1"},
       2,
       "not both"},
      {"bands without a frame",
       {demo(), "--frames", "1-2", "--bands", "2"},
       2,
       "--frame F"},
      {"bands to OpenEXR",
       {demo(), "--frame", "1", "--bands", "2", "-o", "x.exr"},
       2,
       "PNG"},
      {"a partition a shell would read",
       {demo(), "--frames", "1-2", "--partition", "a;b"},
       1,
       "partition"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"farm", "submit"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // A case that brings its own "-o", like the OpenEXR one, keeps it.
    if (std::find(args.begin(), args.end(), "-o") == args.end())
      args.insert(args.end(), {"-o", folder.file("out/f.png")});
    const auto run = runTool(with(args, {"--dry-run"}));
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find(c.named), std::string::npos) << c.what << "\n"
                                                           << run.output;
  }
  if (!root) {
    // "locked/sub" does not exist, so the refusal has to come from the folder above it.
    const auto run = runTool({"farm", "submit", demo(), "--frames", "1-2", "-o",
                              folder.file("locked/sub/f.png"), "--dry-run"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("not writable"), std::string::npos) << run.output;
  }
  EXPECT_FALSE(fs::exists(folder.path / "out"));
}

} // namespace
} // namespace umbrafold::host::cli
