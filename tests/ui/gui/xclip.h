// xclip as "another program" on the test's X server: it copies texts and other content to the
// CLIPBOARD selection and reads the selection back. Every process it starts ends with the
// object, by its process id.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/sandbox.h"

class XClip {
 public:
  XClip();
  ~XClip();
  XClip(const XClip&) = delete;
  XClip& operator=(const XClip&) = delete;

  // False, with the reason, when xclip is not installed.
  static bool Available(std::string& why);

  // Makes xclip the clipboard's owner, offering the bytes as the given target ("UTF8_STRING"
  // for text, "image/png" for content without text), and returns once it owns the clipboard
  // (xclip serves it until another program takes it over). False when xclip could not be
  // started or did not take the clipboard in time.
  bool Copy(const std::string& bytes, const std::string& target = "UTF8_STRING");

  // Asks for the clipboard's text while running the event loop (the owner may be this very
  // program, which must answer); false when xclip failed or did not end in time.
  bool Read(std::string& text);

 private:
  pid_t Spawn(const std::vector<std::string>& args, const std::string& output);

  Sandbox m_files;
  int m_next = 0;
  std::vector<pid_t> m_owners;  // the copying processes, ended by the destructor
};
