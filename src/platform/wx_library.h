// Keeps wxBase initialised for as long as it lives: the command-line front end and the tests
// hold one, since the profile store's wx classes assert without it.
#pragma once

#include <memory>

class WxLibrary {
 public:
  WxLibrary();
  ~WxLibrary();
  WxLibrary(const WxLibrary&) = delete;
  WxLibrary& operator=(const WxLibrary&) = delete;
  bool Ok() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
