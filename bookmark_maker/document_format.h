// The kinds of bookmark document sorv writes. Each is a value of
// DocumentFormat: the frame around the top-level list and what a list may
// put into it. The run and the list writer consult the one chosen, so
// another kind of document is another value here.
#ifndef BOOKMARK_MAKER_DOCUMENT_FORMAT_H_
#define BOOKMARK_MAKER_DOCUMENT_FORMAT_H_

#include <cstddef>
#include <span>

#include "text_stream/format.h"

namespace sorv {

struct DocumentFormat {
  // The option word that chooses it, null for the one used without one.
  const char* option;
  // Said on the messages stream once it is chosen, null for nothing.
  const char* chosen_message;
  // Lines written first, as they stand.
  std::span<const char* const> preamble;
  // Lines written after the preamble, each "%s" in them the user name, which
  // may follow the option word; empty when the document names no user.
  std::span<const dos::Format* const> user_lines;
  // Whether the header and footer files, when there are any, frame the
  // top-level list.
  bool frame_files;
  // The line of a link: its href, then its title, for each "%s".
  const dos::Format* link_entry;
  // Lines written instead of the user lines when the command line names no
  // user and the top-level list names the document ("#title", "#h1"): the
  // first with the title, the second with the heading; null when the
  // document names no user.
  const dos::Format* listed_title;
  const dos::Format* listed_heading;
  // Whether the attributes of bookmarks and folders (url_list/attributes.h)
  // are written, where a browser's exporter writes them.
  bool attributes;
  // Whether raw HTML lines ("#html") are written into it, each its title
  // alone on a line; they are refused otherwise.
  bool raw_html;
  // How a message names such a document.
  const char* description;
};

namespace document_format_internal {

inline constexpr dos::Format kLinkEntry = " <DT><A HREF=\"%s\">%s</A>\n";

inline constexpr const char* kNetscapePreamble[] = {
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n\n",
    "<!-- This is an automatically generated file.\n\n",
    "It will be read and overwritten.\n\n",
    "Do Not Edit! -->\n\n",
};
inline constexpr dos::Format kNetscapeTitle = "<TITLE>%s's Bookmarks</TITLE>\n\n";
inline constexpr dos::Format kNetscapeHeading = "<H1>%s's Bookmarks</H1>\n\n\n";
inline constexpr const dos::Format* kNetscapeUserLines[] = {&kNetscapeTitle, &kNetscapeHeading};
inline constexpr dos::Format kListedTitle = "<TITLE>%s</TITLE>\n\n";
inline constexpr dos::Format kListedHeading = "<H1>%s</H1>\n\n\n";

}  // namespace document_format_internal

// A plain HTML page: the list between the header and footer files; a
// bookmark's attributes are not written, as the page is opened as a page.
inline constexpr DocumentFormat kPlainDocument = {
    .option = nullptr,
    .chosen_message = nullptr,
    .preamble = {},
    .user_lines = {},
    .frame_files = true,
    .link_entry = &document_format_internal::kLinkEntry,
    .listed_title = nullptr,
    .listed_heading = nullptr,
    .attributes = false,
    .raw_html = true,
    .description = "a plain page",
};

// A Netscape bookmark file, which browsers import: a fixed preamble and a
// title naming the user, or the one the list names, no frame files, no raw
// HTML, and the attributes of bookmarks and folders.
inline constexpr DocumentFormat kNetscapeDocument = {
    .option = "-ns",
    .chosen_message = "Netscape's bookmark mode enabled.\n",
    .preamble = document_format_internal::kNetscapePreamble,
    .user_lines = document_format_internal::kNetscapeUserLines,
    .frame_files = false,
    .link_entry = &document_format_internal::kLinkEntry,
    .listed_title = &document_format_internal::kListedTitle,
    .listed_heading = &document_format_internal::kListedHeading,
    .attributes = true,
    .raw_html = false,
    .description = "a Netscape bookmark file (-ns)",
};

// Every kind, the one used without an option first. The list writer's quick
// loop is built for each.
inline constexpr const DocumentFormat* kDocumentFormats[] = {&kPlainDocument,
                                                             &kNetscapeDocument};

// The user name of a document whose command line names none.
inline constexpr char kDefaultUserName[] = "somebody";

}  // namespace sorv

#endif  // BOOKMARK_MAKER_DOCUMENT_FORMAT_H_
