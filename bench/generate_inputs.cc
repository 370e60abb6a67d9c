// Writes large, realistic inputs for the benchmarks.
//
//   generate_inputs page MEGABYTES FILE  an HTML page: anchors quoted and
//       unquoted, headings, lines with neither, some CR LF, some long lines
//   generate_inputs lists MEGABYTES DIR  a URL list tree: list0.txt includes
//       list1.txt and so on, eight deep, with link, comment and raw HTML lines
//
// The output depends only on the arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// word() draws its index modulo 10, so this table must keep at least ten entries.
const char* const kWords[] = {"news",  "tools",   "archive", "manual", "release",
                              "index", "project", "mirror",  "notes",  "faq"};

std::string word(std::mt19937& random) { return kWords[random() % 10]; }

// `number`, not chance, sets the line ending and the long lines: 0, 10 and 20 end in CR LF, while
// 999 and 1999 leave remainder 9, so they are long and end in LF.
std::string page_line(std::mt19937& random, long number) {
  const std::string a = word(random);
  const std::string b = word(random);
  const std::string end = number % 10 == 0 ? "\r\n" : "\n";
  if (number % 1000 == 999) {
    std::string line = "<P>";
    while (line.size() < 5000) line += "A long paragraph about " + a + " and " + b + ". ";
    return line + "<A HREF=\"" + a + "/long.htm\">" + b + "</A>" + end;
  }
  // Of 20 equal slots two give headings, four quoted links, two unquoted links and one an image
  // row; the other 11, over half, fall to plain text with no anchor or heading.
  switch (random() % 20) {
    case 0:
      return "<H2>" + a + " " + b + "</H2>" + end;
    case 1:
      return "<H3 ALIGN=center>More " + a + "</H3>" + end;
    case 2: case 3: case 4: case 5:
      return "<LI><A HREF=\"http://www." + a + ".example/" + b + "/" +
             std::to_string(number) + ".htm\">" + a + " " + b + "</A>" + end;
    case 6: case 7:
      return "<LI><A HREF=" + a + "/" + b + ".htm>" + b + " of " + a + "</A>" + end;
    case 8:
      return "<TR><TD><IMG SRC=\"" + a + ".gif\"></TD><TD>" + b + "</TD></TR>" + end;
    default:
      return "Some text about the " + a + " of the " + b +
             ", with <B>markup</B> and more words to fill the line." + end;
  }
}

// A TAB parts title from target; ten of the twelve slots give links, one a comment and one raw
// HTML.
std::string list_line(std::mt19937& random, long number) {
  const std::string a = word(random);
  const std::string b = word(random);
  switch (random() % 12) {
    case 0:
      return a + " to check later\t#comment\n";
    case 1:
      return "<HR>\t#html\n";
    default:
      return a + " " + b + "\thttp://www." + a + ".example/" + b + "/" +
             std::to_string(number) + ".htm\n";
  }
}

// Stops after the first line that reaches `bytes`, so the file may run over by less than one line;
// zero gives an empty file.
int write_page(long bytes, const char* path) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  std::mt19937 random(1);
  long written = 0;
  for (long number = 0; written < bytes; ++number) {
    const std::string line = page_line(random, number);
    std::fwrite(line.data(), 1, line.size(), out);
    written += static_cast<long>(line.size());
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

int write_lists(long bytes, const char* dir) {
  constexpr int kDepth = 8;
  // One generator runs through all eight levels, so each list continues the sequence instead of
  // repeating the last.
  std::mt19937 random(2);
  for (int level = 0; level < kDepth; ++level) {
    const std::string path = std::string(dir) + "/list" + std::to_string(level) + ".txt";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 1;
    long written = 0;
    for (long number = 0; written < bytes / kDepth; ++number) {
      std::string line = list_line(random, number);
      // Each list includes the next one half way through.
      if (level + 1 < kDepth && written < bytes / kDepth / 2 &&
          written + static_cast<long>(line.size()) >= bytes / kDepth / 2) {
        // Only one line per list can start below the half and reach it. For 1 megabyte a share is
        // 131072 bytes and the half 65536: a 60-byte line at 65500 crosses it. The include joins
        // that line's string, so its bytes count towards the share.
        line += "Level " + std::to_string(level + 1) + "\t#include=list" +
                std::to_string(level + 1) + ".txt\n";
      }
      std::fwrite(line.data(), 1, line.size(), out);
      written += static_cast<long>(line.size());
    }
    if (std::fclose(out) != 0) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: generate_inputs page|lists MEGABYTES PATH\n");
    return 2;
  }
  // A fraction works: 0.5 gives 524288 bytes. Text that is no number reads as 0 and gives empty
  // output.
  const long bytes = static_cast<long>(std::atof(argv[2]) * 1024 * 1024);
  if (std::strcmp(argv[1], "page") == 0) return write_page(bytes, argv[3]);
  if (std::strcmp(argv[1], "lists") == 0) return write_lists(bytes, argv[3]);
  std::fprintf(stderr, "generate_inputs: unknown kind %s\n", argv[1]);
  return 2;
}
