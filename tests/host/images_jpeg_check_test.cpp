// The JPEG check before decoding: Huffman tables of more than 256 codes
// are refused, found by walking the marker segments as the decoder does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/images/image_file.h"
#include "host/images/jpeg_check.h"

namespace umbrafold::host {
namespace {

// A Huffman table segment (class 0, number 0) whose 16 counts are each
// perLength, without its symbols: the decoder reads their counts first.
std::vector<uint8_t> tableSegment(uint8_t perLength) {
  std::vector<uint8_t> segment = {0xFF, 0xC4, 0x00, 19, 0x00};
  segment.insert(segment.end(), 16, perLength);
  return segment;
}

std::vector<uint8_t> jpeg(std::vector<std::vector<uint8_t>> segments) {
  std::vector<uint8_t> bytes = {0xFF, 0xD8};
  for (const auto &segment : segments)
    bytes.insert(bytes.end(), segment.begin(), segment.end());
  bytes.insert(bytes.end(), {0xFF, 0xD9});
  return bytes;
}

// The decoder takes any number of 0xFF bytes before a marker, the first
// one too.
std::vector<uint8_t> filled(std::vector<uint8_t> bytes) {
  bytes.insert(bytes.begin(), 5, 0xFF);
  return bytes;
}

TEST(JpegCheck, RefusesTablesOfMoreThan256Codes) {
  // An application segment whose data hold the bytes of a table marker:
  // skipped by its length, as the decoder skips it.
  const std::vector<uint8_t> app = {0xFF, 0xE0, 0x00, 0x08, 0xFF,
                                    0xC4, 0x00, 0x13, 0x00, 0xFF};
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;
    bool refused;
  } cases[] = {
      {"17 codes of each length, 272", jpeg({tableSegment(17)}), true},
      {"16 of each, 256", jpeg({tableSegment(16)}), false},
      {"after an application segment", jpeg({app, tableSegment(17)}), true},
      {"marker bytes inside a segment", jpeg({app}), false},
      {"no JPEG",
       {0x89, 'P', 'N', 'G', 0xFF, 0xC4, 0x00, 0x13, 0x00, 0xFF},
       false},
      {"fill bytes before the start", filled(jpeg({tableSegment(17)})), true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(jpegHuffmanProblem(c.bytes).has_value(), c.refused) << c.what;
  EXPECT_EQ(jpegHuffmanProblem(jpeg({tableSegment(17)})).value_or(""),
            "a Huffman table of 272 codes; at most 256");
}

TEST(JpegCheck, DecodingRefusesSuchAFileByName) {
  const std::vector<uint8_t> bytes = jpeg({tableSegment(17)});
  try {
    decodeImage(bytes, "tables.jpg");
    FAIL() << "decoded";
  } catch (const ImageFileError &e) {
    EXPECT_EQ(e.path(), "tables.jpg");
    EXPECT_NE(e.reason().find("corrupt JPEG (a Huffman table of 272 codes"),
              std::string::npos)
        << e.reason();
  }
}

} // namespace
} // namespace umbrafold::host
