/*
 * Ties the initialisation of wxBase to the object's life through a wxInitializer member.
 */
#include "platform/wx_library.h"

#include <wx/init.h>

struct WxLibrary::Impl {
  wxInitializer init;
};

WxLibrary::WxLibrary() : m_impl(std::make_unique<Impl>()) {}
WxLibrary::~WxLibrary() = default;
bool WxLibrary::Ok() const { return m_impl->init.IsOk(); }
