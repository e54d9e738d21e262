#!/usr/bin/env python3
"""scripts/ruvo-release as a deployer runs it: what it writes (checked with the real minisign
and by unpacking the package), what `verify` reports, and each refusal with its message and no
file changed; for the folder build under test and for a Debian package build of the same source,
whose .deb releases are small packages made here by dpkg-deb. The program's own reading of a
release is tests/updates/release_tool_test.cpp.

`release_tool_test.py --source-dir SRC --build-dir BUILD --deb-build-dir DEB_BUILD [unittest
options]`
"""

import argparse
import base64
import datetime
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import unittest
import urllib.parse

OPTIONS = None
BASE_URL = "https://releases.example.com/ruvo/v"
# The tool's tests publish builds that trust the test key.
TEST_RELEASE = "--test-release"


def tool(*args):
    return subprocess.run([sys.executable, os.path.join(OPTIONS.source_dir, "scripts/ruvo-release"),
                           *args], capture_output=True, text=True, stdin=subprocess.DEVNULL)


def fixture(name):
    return os.path.join(OPTIONS.source_dir, "tests/fixtures/release-key", name)


def build_setting(name):
    with open(os.path.join(OPTIONS.build_dir, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise KeyError(name)


def os_arch():
    return "linux-" + os.uname().machine


def debian_architecture():
    return subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=True).stdout.strip()


def metainfo(version):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<component type="desktop-application">\n'
            '  <releases>\n    <release version="%s" date="2025-01-01"/>\n  </releases>\n'
            '</component>\n' % version)


def snapshot(folder):
    """Every file below `folder` with its bytes, mode and inode: what a refusal must not touch."""
    seen = {}
    for parent, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(parent, name)
            info = os.lstat(path)
            with open(path, "rb") as content:
                seen[os.path.relpath(path, folder)] = (content.read(), info.st_mode, info.st_ino)
    return seen


class ReleaseToolCase(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="ruvo-release-test-")
        self.addCleanup(shutil.rmtree, self.work)
        self.out = os.path.join(self.work, "dist")
        self.bundle = self.make_bundle("Ruvo")
        self.builds = {}

    def build_of(self, version, build=None, public_key=None):
        """A build of `version` of the build under test (or `build`), trusting `public_key` (a
        public key file) if given: its helper answers those, and passes every other question on
        to the real helper."""
        build = build or OPTIONS.build_dir
        if (version, build, public_key) in self.builds:
            return self.builds[version, build, public_key]
        folder = tempfile.mkdtemp(prefix="build-%s-" % version, dir=self.work)
        self.builds[version, build, public_key] = folder
        os.makedirs(os.path.join(folder, "updates"))
        answers = '  version) echo %s ;;\n' % version
        if public_key:
            with open(public_key, "rb") as key:
                answers += '  public-key) echo %s ;;\n' % base64.b64encode(key.read()).decode()
        helper = os.path.join(folder, "updates", "ruvo_release_helper")
        with open(helper, "w") as script:
            script.write('#!/bin/sh\ncase "$1" in\n%s  *) exec %s "$@" ;;\nesac\n'
                         % (answers, os.path.join(build, "updates", "ruvo_release_helper")))
        os.chmod(helper, 0o755)
        return folder

    def other_key(self):
        """A key pair of minisign's own, not the test key: its public and secret key files."""
        folder = os.path.join(self.work, "other-key")
        os.makedirs(folder)
        made = subprocess.run(["minisign", "-G", "-W", "-p", os.path.join(folder, "other.pub"),
                               "-s", os.path.join(folder, "other.key")], capture_output=True)
        self.assertEqual(made.returncode, 0)
        return os.path.join(folder, "other.pub"), os.path.join(folder, "other.key")

    def stamp(self, bundle, version):
        """The bundle's metainfo names `version` as the version of the program in it."""
        path = os.path.join(bundle, "share", "metainfo",
                            build_setting("APP_IDENTIFIER") + ".metainfo.xml")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as text:
            text.write(metainfo(version))

    def make_bundle(self, name, programs=("ruvo_app", "ruvo_shell"), hardlink=True, module=True):
        """A bundle folder with the launcher and the shell, or the `programs` given, the update
        helper unless `module` is false, and a second name of the launcher."""
        bundle = os.path.join(self.work, "build", name)
        os.makedirs(os.path.join(bundle, "icons"))
        with open(os.path.join(bundle, "icons", "about.png"), "wb") as image:
            image.write(b"\x89PNG image")
        os.chmod(os.path.join(bundle, "icons", "about.png"), 0o640)
        for program in programs:
            with open(os.path.join(bundle, program), "w") as text:
                text.write("#!/bin/sh\necho %s\n" % program)
            os.chmod(os.path.join(bundle, program), 0o755)
        if module:
            os.makedirs(os.path.join(bundle, "lib"))
            helper = os.path.join(bundle, "lib", "ruvo_update_helper")
            with open(helper, "wb") as program:
                program.write(b"\x7fELF helper")
            os.chmod(helper, 0o755)
        if hardlink and "ruvo_app" in programs:
            os.link(os.path.join(bundle, "ruvo_app"), os.path.join(bundle, "ruvo_app.hardlink"))
        os.symlink("icons/about.png", os.path.join(bundle, "current-icon"))
        return bundle

    def publish(self, version, *extra, bundle=None):
        """Publishes the bundle as a build of `version` makes it."""
        bundle = bundle or self.bundle
        self.stamp(bundle, version)
        return tool("publish", bundle, "--build", self.build_of(version), "--version", version,
                    "--key", fixture("release.key"), "--out", self.out,
                    "--base-url", BASE_URL + version, TEST_RELEASE, *extra)

    def published(self, version, *extra):
        made = self.publish(version, *extra)
        self.assertEqual(made.returncode, 0, made.stderr)
        package, signature, manifest = made.stdout.split()
        return package, signature, manifest

    def manifest(self):
        with open(os.path.join(self.out, "latest.json")) as manifest:
            return json.load(manifest)

    def make_deb(self, version, architecture=None):
        """A .deb as cpack names it, holding only a program that prints its version."""
        architecture = architecture or debian_architecture()
        tree = os.path.join(self.work, "deb-tree-%s-%s" % (version, architecture))
        os.makedirs(os.path.join(tree, "DEBIAN"))
        os.makedirs(os.path.join(tree, "usr/lib/ruvo"))
        with open(os.path.join(tree, "DEBIAN/control"), "w") as control:
            control.write("Package: ruvo\nVersion: %s\nArchitecture: %s\n"
                          "Maintainer: Ruvo <desktop@ruvo.ai>\nDescription: test package\n"
                          % (version, architecture))
        with open(os.path.join(tree, "usr/lib/ruvo/ruvo_app"), "w") as program:
            program.write("#!/bin/sh\necho %s\n" % version)
        os.chmod(os.path.join(tree, "usr/lib/ruvo/ruvo_app"), 0o755)
        folder = os.path.join(self.work, "build-deb")
        os.makedirs(folder, exist_ok=True)
        deb = os.path.join(folder, "ruvo_%s_%s.deb" % (version, architecture))
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Znone", "--build", tree, deb],
                       check=True, capture_output=True)
        return deb

    def publish_deb(self, deb, version, *extra):
        return tool("publish", deb, "--build", self.build_of(version, OPTIONS.deb_build_dir),
                    "--version", version, "--key", fixture("release.key"), "--out", self.out,
                    "--base-url", BASE_URL + version, TEST_RELEASE, *extra)


class Publish(ReleaseToolCase):
    def test_signature_verifies_with_minisign_and_names_the_version(self):
        for version, extra in (("2.0.3", ()), ("2.1.0", ("--legacy",))):
            package, signature, _ = self.published(version, *extra)
            checked = subprocess.run(["minisign", "-V", "-p", fixture("release.pub"), "-m", package,
                                      "-x", signature], capture_output=True, text=True)
            self.assertEqual(checked.returncode, 0, checked.stderr)
            self.assertIn("Trusted comment: Ruvo %s Ruvo-%s.tar.gz" % (version, version),
                          checked.stdout)
            with open(signature) as text:
                algorithm = base64.b64decode(text.read().splitlines()[1])[:2]
            self.assertEqual(algorithm, b"Ed" if extra else b"ED")

    def test_manifest_names_the_package_under_the_builds_platform_keys(self):
        package, signature, manifest_path = self.published("2.0.3", "--notes", "Arreglos")
        self.assertEqual(manifest_path, os.path.join(self.out, "latest.json"))
        manifest = self.manifest()
        with open(signature, "rb") as text:
            encoded = base64.b64encode(text.read()).decode()
        entry = {"url": BASE_URL + "2.0.3/Ruvo-2.0.3.tar.gz", "signature": encoded}
        os_arch = "linux-" + os.uname().machine
        self.assertEqual(manifest["platforms"], {
            os_arch + "-" + build_setting("BUNDLE_KIND"): entry, os_arch: entry})
        self.assertEqual((manifest["version"], manifest["notes"]), ("2.0.3", "Arreglos"))
        published = datetime.datetime.fromisoformat(manifest["pub_date"].replace("Z", "+00:00"))
        self.assertEqual(published.utcoffset(), datetime.timedelta(0))
        self.assertTrue(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", manifest["pub_date"]))
        self.assertEqual(os.path.basename(package), "Ruvo-2.0.3.tar.gz")

    def test_package_unpacks_to_the_bundle_folder_with_its_permission_bits(self):
        package, _, _ = self.published("2.0.3")
        with tarfile.open(package, "r:gz") as tar:
            members = {member.name: member for member in tar.getmembers()}
            marker = tar.extractfile("Ruvo/.ruvo-bundle").read()
        self.assertEqual(sorted(members), [
            "Ruvo", "Ruvo/.ruvo-bundle", "Ruvo/current-icon", "Ruvo/icons", "Ruvo/icons/about.png",
            "Ruvo/lib", "Ruvo/lib/ruvo_update_helper", "Ruvo/ruvo_app", "Ruvo/ruvo_app.hardlink",
            "Ruvo/ruvo_shell", "Ruvo/share", "Ruvo/share/metainfo",
            "Ruvo/share/metainfo/%s.metainfo.xml" % build_setting("APP_IDENTIFIER")])
        # The marker that makes the unpacked folder one an update may replace.
        self.assertEqual(marker, (build_setting("APP_IDENTIFIER") + "\n").encode())
        modes = {name: (member.type, stat.S_IMODE(member.mode)) for name, member in members.items()}
        self.assertEqual(modes["Ruvo/ruvo_app"], (tarfile.REGTYPE, 0o755))
        self.assertEqual(modes["Ruvo/ruvo_shell"], (tarfile.REGTYPE, 0o755))
        self.assertEqual(modes["Ruvo/icons/about.png"], (tarfile.REGTYPE, 0o640))
        # The installer writes no hard links, so a second name is a copy.
        self.assertEqual(modes["Ruvo/ruvo_app.hardlink"], (tarfile.REGTYPE, 0o755))
        self.assertEqual(members["Ruvo/current-icon"].linkname, "icons/about.png")
        self.assertTrue(members["Ruvo"].isdir())

    def test_manifest_is_replaced_whole_and_nothing_else_is_left(self):
        self.published("2.0.3")
        with open(os.path.join(self.out, "latest.json")) as reader:
            before = reader.read()
            # A reader that opened the old manifest still reads all of it.
            self.published("2.0.4")
            self.assertEqual(reader.read(), "")
            reader.seek(0)
            self.assertEqual(reader.read(), before)
        self.assertEqual(self.manifest()["version"], "2.0.4")
        self.assertEqual(sorted(os.listdir(self.out)), [
            "Ruvo-2.0.3.tar.gz", "Ruvo-2.0.3.tar.gz.minisig", "Ruvo-2.0.4.tar.gz",
            "Ruvo-2.0.4.tar.gz.minisig", "latest.json"])

    def test_forced_same_version_keeps_other_platforms_entries(self):
        self.published("2.0.3")
        path = os.path.join(self.out, "latest.json")
        manifest = self.manifest()
        manifest["platforms"]["darwin-aarch64-app"] = {"url": "https://x/mac.tar.gz",
                                                       "signature": "c2ln"}
        with open(path, "w") as out:
            json.dump(manifest, out)
        self.published("2.0.3", "--force")
        self.assertIn("darwin-aarch64-app", self.manifest()["platforms"])
        self.published("2.0.4")
        self.assertNotIn("darwin-aarch64-app", self.manifest()["platforms"])

    def test_help_names_every_command(self):
        shown = tool("--help")
        self.assertEqual(shown.returncode, 0)
        for command in ("publish", "pack", "sign", "manifest", "rollout", "verify"):
            self.assertIn(command, shown.stdout)


class Steps(ReleaseToolCase):
    def test_pack_sign_manifest_one_at_a_time_make_what_publish_makes(self):
        build = self.build_of("2.0.3")
        self.stamp(self.bundle, "2.0.3")
        packed = tool("pack", self.bundle, "--build", build, "--version", "2.0.3",
                      "--out", self.out)
        self.assertEqual(packed.returncode, 0, packed.stderr)
        package = packed.stdout.strip()
        signed = tool("sign", package, "--key", fixture("release.key"), "--version", "2.0.3")
        self.assertEqual(signed.returncode, 0, signed.stderr)
        self.assertEqual(signed.stdout.strip(), package + ".minisig")
        path = os.path.join(self.out, "latest.json")
        written = tool("manifest", path, "--build", build, "--version", "2.0.3",
                       "--url", "https://r.example/Ruvo-2.0.3.tar.gz", "--signature",
                       package + ".minisig", TEST_RELEASE)
        self.assertEqual(written.returncode, 0, written.stderr)
        checked = tool("verify", package, "--manifest", path, "--build", OPTIONS.build_dir,
                       "--public-key", fixture("release.pub"))
        self.assertEqual(checked.returncode, 0, checked.stdout)
        self.assertIn("package version: ok (2.0.3)", checked.stdout)
        self.assertIsNone(self.manifest()["notes"])


class Verify(ReleaseToolCase):
    """`verify` runs the program's checks and names the one that failed."""

    def signed_by_hand(self, name, programs, module=True, stamped=None):
        """A package of a bundle holding only `programs` (and the update helper unless `module`
        is false, and metainfo naming version `stamped` if given), packed without the tool's
        checks, signed and offered as 2.0.3 by a manifest of its own."""
        # Without a hard link, which only the tool's packing turns into a file of its own.
        bundle = self.make_bundle(name, programs, hardlink=False, module=module)
        if stamped:
            self.stamp(bundle, stamped)
        package = os.path.join(self.work, "%s-2.0.3.tar.gz" % name)
        with tarfile.open(package, "w:gz") as tar:
            tar.add(bundle, name)
        signed = tool("sign", package, "--key", fixture("release.key"), "--version", "2.0.3")
        self.assertEqual(signed.returncode, 0, signed.stderr)
        manifest = os.path.join(self.work, "%s.json" % name)
        made = tool("manifest", manifest, "--build", self.build_of("2.0.3"), "--version", "2.0.3",
                    "--url", "https://r.example/%s-2.0.3.tar.gz" % name, "--signature",
                    package + ".minisig", TEST_RELEASE)
        self.assertEqual(made.returncode, 0, made.stderr)
        return package, manifest

    def test_reports_each_check_and_the_one_that_failed(self):
        package, _, manifest_path = self.published("2.0.3")
        with open(package, "rb") as packed:
            changed = bytearray(packed.read())
        changed[len(changed) // 2] ^= 1
        changed_package = os.path.join(self.work, "changed", os.path.basename(package))
        os.makedirs(os.path.dirname(changed_package))
        with open(changed_package, "wb") as out:
            out.write(changed)
        foreign_manifest = os.path.join(self.work, "foreign.json")
        with open(foreign_manifest, "w") as out:
            manifest = self.manifest()
            manifest["platforms"] = {"darwin-aarch64-app": manifest["platforms"].popitem()[1]}
            json.dump(manifest, out)

        empty_package, empty_manifest = self.signed_by_hand("Empty", ())
        launcher_package, launcher_manifest = self.signed_by_hand("Launcher", ("ruvo_app",))
        programs_package, programs_manifest = self.signed_by_hand(
            "Programs", ("ruvo_app", "ruvo_shell"), module=False)
        unstamped_package, unstamped_manifest = self.signed_by_hand(
            "Unstamped", ("ruvo_app", "ruvo_shell"))
        newer_package, newer_manifest = self.signed_by_hand(
            "Newer", ("ruvo_app", "ruvo_shell"), stamped="2.0.4")
        metainfo_name = "share/metainfo/%s.metainfo.xml" % build_setting("APP_IDENTIFIER")

        cases = [
            ("good", package, manifest_path, None, 0, "bundle layout: ok"),
            ("good, its program's version", package, manifest_path, None, 0,
             "package version: ok (2.0.3)"),
            ("good, against a key file", package, manifest_path, fixture("release.pub"), 0,
             "signature: ok (against %s)" % fixture("release.pub")),
            ("changed", changed_package, manifest_path, None, 1,
             "signature: FAILED: The signature verification failed"),
            ("other key", package, manifest_path, self.other_key()[0], 1,
             "signature: FAILED: The signature was created with a different key than the one "
             "provided"),
            ("no entry", package, foreign_manifest, None, 1,
             "platform entry: FAILED: None of the fallback platforms"),
            ("wrong file", empty_package, manifest_path, None, 1, "package URL: FAILED: "),
            ("no program", empty_package, empty_manifest, None, 1,
             "bundle layout: FAILED: the package has no file ruvo_app"),
            ("no shell", launcher_package, launcher_manifest, None, 1,
             "bundle layout: FAILED: the package has no file ruvo_shell"),
            ("no update helper", programs_package, programs_manifest, None, 1,
             "bundle layout: FAILED: the package has no file lib/ruvo_update_helper in its bundle folder"),
            ("no metainfo", unstamped_package, unstamped_manifest, None, 1,
             "package version: FAILED: the package has no file Unstamped/" + metainfo_name),
            ("another version", newer_package, newer_manifest, None, 1,
             "package version: FAILED: the package holds version 2.0.4 of the program, and the "
             "manifest offers 2.0.3"),
        ]
        for name, checked_package, manifest, key, status, line in cases:
            with self.subTest(name):
                args = ["verify", checked_package, "--manifest", manifest, "--build",
                        OPTIONS.build_dir]
                checked = tool(*args, *(["--public-key", key] if key else []))
                self.assertEqual(checked.returncode, status, checked.stdout + checked.stderr)
                self.assertIn(line, checked.stdout)
                self.assertEqual(checked.stdout.count("FAILED"), status)


class DebRelease(ReleaseToolCase):
    """A Debian package build publishes the .deb that cpack made from it, under its own key only:
    a folder build, which falls back to the key without the kind, must never be offered one."""

    def test_deb_is_offered_under_its_kind_key_only_and_its_build_verifies_it(self):
        deb = self.make_deb("2.1.0~rc.1")
        made = self.publish_deb(deb, "2.1.0-rc.1", "--notes", "Arreglos")
        self.assertEqual(made.returncode, 0, made.stderr)
        package, signature, manifest_path = made.stdout.split()
        name = os.path.basename(deb)
        self.assertEqual(package, os.path.join(self.out, name))
        with open(deb, "rb") as made_by_cpack, open(package, "rb") as published:
            self.assertEqual(published.read(), made_by_cpack.read())
        checked = subprocess.run(["minisign", "-V", "-p", fixture("release.pub"), "-m", package,
                                  "-x", signature], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.assertIn("Trusted comment: Ruvo 2.1.0-rc.1 " + name, checked.stdout)

        manifest = self.manifest()
        with open(signature, "rb") as text:
            encoded = base64.b64encode(text.read()).decode()
        self.assertEqual(manifest["platforms"], {os_arch() + "-deb": {
            "url": BASE_URL + "2.1.0-rc.1/" + urllib.parse.quote(name), "signature": encoded}})
        self.assertEqual((manifest["version"], manifest["notes"]), ("2.1.0-rc.1", "Arreglos"))

        # Each build's program reads the release as it would read an update, and refuses the
        # .deb even where a hand-made manifest offers it under a folder build's own key.
        mislabelled = os.path.join(self.work, "mislabelled.json")
        with open(mislabelled, "w") as out:
            entry = manifest["platforms"][os_arch() + "-deb"]
            json.dump(dict(manifest, platforms={os_arch() + "-app": entry}), out)
        # The release, without its pre-release part: Debian's "~" sorts before the release.
        released = os.path.join(self.work, "released.json")
        with open(released, "w") as out:
            json.dump(dict(manifest, version="2.1.0"), out)
        cases = [
            ("the Debian package build", OPTIONS.deb_build_dir, manifest_path, 0,
             ["platform entry: ok (%s)" % entry["url"], "signature: ok",
              "package format: ok (a Debian package)", "package version: ok (2.1.0~rc.1)"]),
            ("the Debian package build, offered as another version", OPTIONS.deb_build_dir,
             released, 1, ["package format: ok", "package version: FAILED: the package holds "
                           "version 2.1.0~rc.1 of the program, and the manifest offers 2.1.0"]),
            ("the folder build", OPTIONS.build_dir, manifest_path, 1,
             ['platform entry: FAILED: None of the fallback platforms `["%s-app", "%s"]` were '
              'found' % (os_arch(), os_arch())]),
            ("the folder build, offered the .deb under its key", OPTIONS.build_dir, mislabelled,
             1, ["signature: ok", "package format: FAILED: the update is a Debian package, and "
                 "this program is installed as a folder of its own"]),
        ]
        for name, build, manifest_file, status, lines in cases:
            with self.subTest(name):
                checked = tool("verify", package, "--manifest", manifest_file, "--build", build)
                self.assertEqual(checked.returncode, status, checked.stdout + checked.stderr)
                for line in lines:
                    self.assertIn(line, checked.stdout)
                self.assertNotIn("bundle layout", checked.stdout)

    def test_builds_of_one_release_keep_each_others_entries(self):
        deb = self.make_deb("2.1.0")
        folder_keys = [os_arch() + "-" + build_setting("BUNDLE_KIND"), os_arch()]
        for order in (("folder", "deb"), ("deb", "folder")):
            with self.subTest(" then ".join(order)):
                shutil.rmtree(self.out, ignore_errors=True)
                for which in order:
                    # The second build joins the release of the same version.
                    force = ["--force"] if os.path.exists(self.out) else []
                    made = (self.publish("2.1.0", *force) if which == "folder"
                            else self.publish_deb(deb, "2.1.0", *force))
                    self.assertEqual(made.returncode, 0, made.stderr)
                platforms = self.manifest()["platforms"]
                self.assertEqual(sorted(platforms), sorted(folder_keys + [os_arch() + "-deb"]))
                for key in folder_keys:
                    self.assertEqual(platforms[key]["url"], BASE_URL + "2.1.0/Ruvo-2.1.0.tar.gz")
                self.assertEqual(platforms[os_arch() + "-deb"]["url"],
                                 BASE_URL + "2.1.0/" + os.path.basename(deb))


class Refusals(ReleaseToolCase):
    """Each refusal says why, naming what it refused, and changes no file."""

    def assert_refused(self, cases, watched):
        for args, message in cases:
            with self.subTest(" ".join(args)):
                before = [snapshot(folder) for folder in watched]
                refused = tool(*args)
                self.assertEqual(refused.returncode, 1, refused.stdout)
                self.assertIn("ruvo-release: " + message, refused.stderr)
                self.assertEqual(refused.stdout, "")
                self.assertEqual([snapshot(folder) for folder in watched], before)

    def stand_in_build(self, kind):
        """A build folder whose helper answers as a build for `kind` installations does."""
        build = os.path.join(self.work, kind + "-build")
        os.makedirs(os.path.join(build, "updates"))
        helper = os.path.join(build, "updates", "ruvo_release_helper")
        with open(helper, "w") as script:
            script.write('#!/bin/sh\ncase "$1" in\n'
                         '  bundle-kind) echo %s ;;\n'
                         '  platform-keys) echo %s-%s; echo %s ;;\n'
                         '  *) exit 2 ;;\nesac\n' % (kind, os_arch(), kind, os_arch()))
        os.chmod(helper, 0o755)
        return build

    def test_each_refusal_gives_its_message_and_changes_nothing(self):
        self.published("2.0.3")
        no_program = self.make_bundle("Empty", programs=())
        no_shell = self.make_bundle("Launcher", programs=("ruvo_app",))
        not_runnable = self.make_bundle("Stale")
        os.chmod(os.path.join(not_runnable, "ruvo_app"), 0o644)
        no_module = self.make_bundle("NoModule", module=False)
        shell_not_runnable = self.make_bundle("StaleShell")
        os.chmod(os.path.join(shell_not_runnable, "ruvo_shell"), 0o644)
        missing_key = os.path.join(self.work, "keys", "missing.key")
        unreadable_key = os.path.join(self.work, "keys", "folder.key")
        os.makedirs(unreadable_key)
        not_a_key = fixture("release.pub")
        package = os.path.join(self.out, "Ruvo-2.0.3.tar.gz")
        manifest = os.path.join(self.out, "latest.json")
        unstamped = self.make_bundle("Unstamped")
        real_build = OPTIONS.build_dir
        built_version = build_setting("APP_VERSION")

        def publish_as(version, bundle=self.bundle, *extra):
            """Publishing `bundle` as a build of `version` makes it."""
            return ["publish", bundle, "--build", self.build_of(version), "--out", self.out,
                    "--base-url", BASE_URL, "--key", fixture("release.key"), "--version",
                    version, TEST_RELEASE, *extra]

        write_manifest = ["manifest", manifest, "--url", BASE_URL, "--signature",
                          package + ".minisig", TEST_RELEASE]
        cases = [
            (["pack", no_program, "--version", "2.0.4", "--out", self.out],
             "%s holds no executable ruvo_app" % no_program),
            (["pack", not_runnable, "--version", "2.0.4", "--out", self.out],
             "%s/ruvo_app is not executable" % not_runnable),
            (["pack", no_shell, "--version", "2.0.4", "--out", self.out],
             "%s holds no executable ruvo_shell" % no_shell),
            (["pack", shell_not_runnable, "--version", "2.0.4", "--out", self.out],
             "%s/ruvo_shell is not executable" % shell_not_runnable),
            (["pack", no_module, "--version", "2.0.4", "--out", self.out],
             "%s holds no update helper lib/ruvo_update_helper" % no_module),
            (["pack", self.bundle, "--version", "2.1", "--out", self.out],
             "version '2.1' is not a semantic version"),
            (["sign", package, "--version", "2.0.3", "--key", missing_key],
             "cannot read the secret key %s: No such file or directory" % missing_key),
            (["sign", package, "--version", "2.0.3", "--key", unreadable_key],
             "cannot read the secret key %s: Is a directory" % unreadable_key),
            (["sign", package, "--version", "2.0.3", "--key", not_a_key],
             "%s is not a minisign secret key" % not_a_key),
            (write_manifest + ["--build", real_build, "--version", "v2.0.4"],
             "version 'v2.0.4' is not a semantic"),
            (write_manifest + ["--build", self.build_of("2.0.3"), "--version", "2.0.3"],
             "the manifest %s already offers 2.0.3, and 2.0.3 is not greater (use --force"
             % manifest),
            (write_manifest + ["--build", self.build_of("2.0.3-rc.1"), "--version", "2.0.3-rc.1",
                               "--force"],
             "the manifest %s already offers 2.0.3, and 2.0.3-rc.1 is not greater: publishing "
             "it would take 2.0.3 back from every installation, even with --force; give "
             "--roll-back to roll back to 2.0.3-rc.1" % manifest),
            (publish_as("2.0.2"),
             "the manifest %s already offers 2.0.3, and 2.0.2 is not greater: publishing" % manifest),
            (publish_as("2.0.2", self.bundle, "--force"),
             "the manifest %s already offers 2.0.3, and 2.0.2 is not greater: publishing" % manifest),
            (publish_as("2.0.4", self.bundle, "--roll-back"),
             "--roll-back publishes an older version, and 2.0.4 is not older than 2.0.3, which "
             "the manifest %s offers" % manifest),
            (publish_as("2.0.4") + ["--key", missing_key],
             "cannot read the secret key %s" % missing_key),
            (publish_as("2.0.4", no_program), "%s holds no executable ruvo_app" % no_program),
            (publish_as("2.0.4", no_shell), "%s holds no executable ruvo_shell" % no_shell),
            (publish_as("2.0.4")[:3] + [self.work] + publish_as("2.0.4")[4:],
             "%s has no updates/ruvo_release_helper" % self.work),
            # The release is the build's own version, and the bundle folder that build's.
            (publish_as("2.0.4")[:3] + [real_build] + publish_as("2.0.4")[4:],
             "%s is a build of version %s, and its release cannot be published as 2.0.4: "
             "configure a build with -DAPP_VERSION=2.0.4 to release 2.0.4"
             % (real_build, built_version)),
            (["pack", self.bundle, "--build", real_build, "--version", "2.0.4", "--out",
              self.out], "%s is a build of version %s" % (real_build, built_version)),
            (publish_as("2.0.4"), "%s holds version 2.0.3 of the program, and %s is a build of "
             "2.0.4: give that build's bundle folder" % (self.bundle, self.build_of("2.0.4"))),
            (publish_as("2.0.4", unstamped),
             "%s carries no %s/share/metainfo/%s.metainfo.xml, which names the program's version"
             % (unstamped, unstamped, build_setting("APP_IDENTIFIER"))),
            # A build that trusts the test key is published only as a test release.
            (["publish", self.bundle, "--build", real_build, "--out", self.out, "--base-url",
              BASE_URL, "--key", fixture("release.key")],
             "%s trusts the test key %s, whose secret key is published with the source"
             % (real_build, fixture("release.pub"))),
            (write_manifest[:-1] + ["--build", real_build],
             "%s trusts the test key %s" % (real_build, fixture("release.pub"))),
        ]
        self.assert_refused(cases, [self.out, os.path.join(self.work, "build")])

    def test_each_package_of_another_kind_than_the_builds_is_refused_and_changes_nothing(self):
        self.published("2.0.3")
        deb = self.make_deb("2.1.0")
        # dpkg reads "-rc.1" as the package's Debian revision, not as a pre-release.
        dashed_deb = self.make_deb("2.1.0-rc.1")
        foreign_deb = self.make_deb("2.1.0", "all")
        not_a_deb = os.path.join(self.out, "Ruvo-2.0.3.tar.gz")
        manifest = os.path.join(self.out, "latest.json")
        deb_builds = {version: self.build_of(version, OPTIONS.deb_build_dir)
                      for version in ("2.1.0", "2.1.1", "2.1.0-rc.1")}
        deb_build, folder_build = deb_builds["2.1.0"], self.build_of("2.1.0")
        rpm_build = self.stand_in_build("rpm")
        publish = ["publish", "--key", fixture("release.key"), "--out", self.out,
                   "--base-url", BASE_URL, TEST_RELEASE]
        write_manifest = ["manifest", manifest, "--url", BASE_URL + "/ruvo.deb", "--signature",
                          not_a_deb + ".minisig", TEST_RELEASE]
        folder_to_deb_build = ("%s is a folder, and %s is a Debian package build (BUNDLE_KIND "
                               "deb): give the .deb that cpack made from it" % (self.bundle,
                                                                                  deb_build))
        deb_to_folder_build = ("%s is a Debian package, and %s is a folder build (BUNDLE_KIND "
                               "app): give its bundle folder" % (deb, folder_build))
        rpm = ("%s is a build for rpm installations (BUNDLE_KIND rpm): rpm packages are published "
               "by their own tooling" % rpm_build)
        cases = [
            (publish + [self.bundle, "--build", deb_build, "--version", "2.1.0"],
             folder_to_deb_build),
            (publish + [deb, "--build", folder_build, "--version", "2.1.0"], deb_to_folder_build),
            (publish + [not_a_deb, "--build", deb_build, "--version", "2.1.0"],
             "%s is not a Debian package (an ar archive whose first member is debian-binary)"
             % not_a_deb),
            (publish + [deb, "--build", deb_builds["2.1.1"], "--version", "2.1.1"],
             "%s is version 2.1.0 of the package, and release 2.1.1 needs version 2.1.1" % deb),
            (publish + [dashed_deb, "--build", deb_builds["2.1.0-rc.1"], "--version", "2.1.0-rc.1"],
             "%s is version 2.1.0-rc.1 of the package, and release 2.1.0-rc.1 needs version "
             "2.1.0~rc.1" % dashed_deb),
            (publish + [foreign_deb, "--build", deb_build, "--version", "2.1.0"],
             "%s is a package for architecture all, and %s is a build for %s (Debian's %s)"
             % (foreign_deb, deb_build, os.uname().machine, debian_architecture())),
            (publish + [deb, "--build", rpm_build, "--version", "2.1.0"], rpm),
            (["pack", self.bundle, "--build", deb_build, "--version", "2.1.0", "--out", self.out],
             "%s is a Debian package build (BUNDLE_KIND deb): its package is the .deb that cpack "
             "makes, and there is nothing to pack" % deb_build),
            (["sign", not_a_deb, "--build", deb_build, "--version", "2.1.0", "--key",
              fixture("release.key")], "%s is not a Debian package" % not_a_deb),
            (["sign", deb, "--build", folder_build, "--version", "2.1.0", "--key",
              fixture("release.key")], deb_to_folder_build),
            (write_manifest + ["--build", deb_build, "--version", "2.1.0"],
             "%s is a Debian package build (BUNDLE_KIND deb): give its .deb with --package"
             % deb_build),
            (write_manifest + ["--build", deb_builds["2.1.1"], "--version", "2.1.1", "--package",
                               deb],
             "%s is version 2.1.0 of the package, and release 2.1.1 needs version 2.1.1" % deb),
            (write_manifest + ["--build", folder_build, "--version", "2.1.0", "--package", deb],
             deb_to_folder_build),
            (write_manifest + ["--build", rpm_build, "--version", "2.1.0"], rpm),
            (["verify", self.bundle, "--manifest", manifest, "--build", deb_build],
             folder_to_deb_build),
            (["verify", deb, "--manifest", manifest, "--build", rpm_build], rpm),
        ]
        self.assert_refused(cases, [self.out, os.path.join(self.work, "build"),
                                    os.path.dirname(deb)])


class Offer(ReleaseToolCase):
    """What the manifest offers moves forward, or back only when asked to, and the tool says
    what it offered before and after."""

    def test_a_release_moves_forward_joins_its_version_or_rolls_back_when_asked(self):
        deb_210, deb_211 = self.make_deb("2.1.0"), self.make_deb("2.1.1")
        folder_keys = [os_arch() + "-" + build_setting("BUNDLE_KIND"), os_arch()]
        deb_key = os_arch() + "-deb"
        # Each step: what is published, its status, the offer after it, and the tool's words.
        steps = [
            (lambda: self.publish("2.1.1"), 0, ("2.1.1", folder_keys),
             "offered nothing; it now offers 2.1.1 (%s)" % ", ".join(sorted(folder_keys))),
            (lambda: self.publish_deb(deb_210, "2.1.0", "--force"), 1, ("2.1.1", folder_keys),
             "already offers 2.1.1, and 2.1.0 is not greater"),
            (lambda: self.publish_deb(deb_211, "2.1.1", "--force"), 0,
             ("2.1.1", folder_keys + [deb_key]),
             "offered 2.1.1 (%s); it now offers 2.1.1 (%s)"
             % (", ".join(sorted(folder_keys)), ", ".join(sorted(folder_keys + [deb_key])))),
            (lambda: self.publish_deb(deb_210, "2.1.0", "--roll-back"), 0, ("2.1.0", [deb_key]),
             "offered 2.1.1 (%s); it now offers 2.1.0 (%s)"
             % (", ".join(sorted(folder_keys + [deb_key])), deb_key)),
        ]
        for number, (step, status, (version, keys), said) in enumerate(steps):
            with self.subTest(number):
                made = step()
                self.assertEqual(made.returncode, status, made.stderr)
                self.assertIn(said, made.stderr)
                self.assertEqual((self.manifest()["version"], sorted(self.manifest()["platforms"])),
                                 (version, sorted(keys)))

    def test_version_is_the_builds_when_not_given(self):
        self.stamp(self.bundle, build_setting("APP_VERSION"))
        made = tool("publish", self.bundle, "--build", OPTIONS.build_dir, "--key",
                    fixture("release.key"), "--out", self.out, "--base-url", BASE_URL,
                    TEST_RELEASE)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(self.manifest()["version"], build_setting("APP_VERSION"))
        checked = tool("verify", made.stdout.split()[0], "--manifest", made.stdout.split()[2],
                       "--build", OPTIONS.build_dir)
        self.assertIn("package version: ok (%s)" % build_setting("APP_VERSION"), checked.stdout)

    def test_build_that_trusts_another_key_needs_no_test_release(self):
        public_key, secret_key = self.other_key()
        build = self.build_of("2.0.3", public_key=public_key)
        self.stamp(self.bundle, "2.0.3")
        made = tool("publish", self.bundle, "--build", build, "--key", secret_key, "--out",
                    self.out, "--base-url", BASE_URL)
        self.assertEqual(made.returncode, 0, made.stderr)
        checked = tool("verify", made.stdout.split()[0], "--manifest", made.stdout.split()[2],
                       "--build", OPTIONS.build_dir, "--public-key", public_key)
        self.assertEqual(checked.returncode, 0, checked.stdout)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--deb-build-dir", required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
