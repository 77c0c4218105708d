"""buildinfo.py: reads the build environment that packaging/build-environment records, for
packaging/bill-of-materials and packaging/provenance, which name its Debian packages alike."""
import re
import urllib.parse


def read(path):
    """The builder's architecture and the packages of the .buildinfo at path: each name with
    its version and architecture, as {name: (version, architecture)}."""
    architecture, packages = None, {}
    with open(path) as buildinfo:
        for line in buildinfo:
            if line.startswith("Build-Architecture: "):
                architecture = line.split(": ", 1)[1].strip()
            elif match := re.fullmatch(r" ([^:\s]+):(\S+) \(= (.+)\)\n?", line):
                packages[match.group(1)] = (match.group(3), match.group(2))
    return architecture, packages


def purl(name, version, architecture):
    """The package URL of a Debian package, its version percent-encoded ("+" as %2B)."""
    return f"pkg:deb/debian/{name}@{urllib.parse.quote(version, safe='')}?arch={architecture}"
