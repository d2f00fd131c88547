# SPDX-License-Identifier: MIT
# Writes the site's service worker from its template: the cache named for this build (a hash
# of every file the worker keeps, so any change to one is a new build) and the list of those
# files, the folder itself ("./", the page) first.
#   cmake -DSITE_DIR=... -DTEMPLATE=... -DFILES=a|b|c -P make_service_worker.cmake
string(REPLACE "|" ";" files "${FILES}")
set(hashes "")
set(SITE_FILES "'./'")
foreach(file IN LISTS files)
  file(SHA256 "${SITE_DIR}/${file}" hash)
  string(APPEND hashes "${file} ${hash}\n")
  string(APPEND SITE_FILES ", '${file}'")
endforeach()
string(SHA256 whole "${hashes}")
string(SUBSTRING "${whole}" 0 16 SITE_VERSION)
configure_file("${TEMPLATE}" "${SITE_DIR}/service_worker.js" @ONLY)
