/*
 * Holds the one hook set, built empty on first use.
 */
#include "toolkit/AppServices.h"

namespace kivomar {

AppServices& appServices() {
  static AppServices services;
  return services;
}

}  // namespace kivomar
