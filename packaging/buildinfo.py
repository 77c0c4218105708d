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
    """The package URL of a Debian package, as package-url's own rules encode it: in
    the name and the version alike, every character but A-Z a-z 0-9 . - _ ~ percent-encoded
    ("+" as %2B), but the colon, never encoded (an epoch's "1:")."""
    def encoded(text):
        return urllib.parse.quote(text, safe=":")
    return f"pkg:deb/debian/{encoded(name)}@{encoded(version)}?arch={architecture}"
