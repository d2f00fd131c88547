#!/bin/sh
# SPDX-License-Identifier: MIT
# Strips an installed program or module as Debian's own packages are stripped: the symbols,
# and the compiler's .comment and .note sections, which nothing reads at run time.
exec strip --remove-section=.comment --remove-section=.note "$@"
