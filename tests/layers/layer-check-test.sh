#!/bin/sh
# The layer check (cmake/CheckLayers.cmake): it fails on small trees that break the layer
# order, naming the file and the include or the folder, passes on one that keeps it, and
# passes on src/ itself.
set -eu
check=$1
sources=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# tree <name> <path> <include line>...: a tree of one file holding the include lines.
tree() {
    root=$scratch/$1
    mkdir -p "$(dirname "$root/$2")"
    file=$2
    shift 2
    printf '%s\n' "$@" > "$root/$file"
}

# expect <name> pass | expect <name> fail <text the failure names>
expect() {
    if output=$(cmake -DLAYER_ROOT="$scratch/$1" -P "$check" 2>&1); then
        [ "$2" = pass ] || fail "$1: passed, but should name $3"
    else
        [ "$2" = fail ] || fail "$1: failed: $output"
        case $output in *"$3"*) ;; *) fail "$1: the failure does not name $3: $output" ;; esac
    fi
}

tree earlier disc/Reader.cpp '#include "disc/Reader.h"' '#include "platform/Status.h"' '#include <vector>'
expect earlier pass

tree later-from-source disc/Reader.cpp '#include "platform/Status.h"' '#include "archive/StreamFormat.h"'
expect later-from-source fail 'disc/Reader.cpp includes "archive/StreamFormat.h"'

tree later-from-header archive/Format.h '#  include <app/BackupApp.h>'
expect later-from-header fail 'archive/Format.h includes <app/BackupApp.h>'

tree subfolder platform/windows/Files.cpp '#include "disc/DiscMaster.h"'
expect subfolder fail 'platform/windows/Files.cpp includes "disc/DiscMaster.h"'

tree unplaced widgets/Button.cpp '#include "platform/Status.h"'
expect unplaced fail 'widgets/ has no place in the layer order'

cmake -DLAYER_ROOT="$sources" -P "$check" || fail "src/ includes against the layer order"
