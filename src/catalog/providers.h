// The built-in catalogue of model providers, shared by both programs.
#pragma once

#include <string>
#include <string_view>

namespace qorin::catalog {

struct Provider {
  std::string Name;
  std::string SignupURL;
  std::string BaseURL;
  std::string TokenURL;
  std::string TokenTip;
};

struct ProviderLookup {
  Provider provider;
  bool found = false;
};

// Trimmed and lower-cased lookup; safe from any thread (the table is constant).
ProviderLookup ProviderInfo(std::string_view name);

}  // namespace qorin::catalog
