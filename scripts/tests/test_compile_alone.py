"""scripts/compile-alone on a unity build that CMake generates here: a source that builds only
because the source before it in its unit includes what it uses is found, and one that includes
what it uses passes; a source that the build lists but never compiles (as the fuzz targets) is
checked whole when its folder is named, and its error found although the build passes."""
import pathlib
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[1] / "compile-alone"

SOURCES = {
    "first.cpp": "#include <string>\nstd::string first() { return \"a\"; }\n",
    # Uses std::string, which only the first source of the unit includes.
    "leans.cpp": "std::string leans() { return \"b\"; }\n",
    "own.cpp": "#include <vector>\nint own() { return static_cast<int>(std::vector<int>(3).size()); }\n",
    "plain.c": "int plain(void) { return 1; }\n",
    # Never compiled by the build: one sets a member its struct no longer has.
    "unbuilt/stale.cpp": "struct Readers { int word = 0; };\nint stale() { Readers r; r.gone = 1; return r.word; }\n",
    "unbuilt/fresh.cpp": "struct Readers { int word = 0; };\nint fresh() { Readers r; r.word = 1; return r.word; }\n",
}


class CompileAlone(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.dir.name)
        self.source = self.root / "src"
        self.source.mkdir()
        (self.source / "unbuilt").mkdir()
        for name, text in SOURCES.items():
            (self.source / name).write_text(text)
        (self.source / "CMakeLists.txt").write_text(textwrap.dedent("""\
            cmake_minimum_required(VERSION 3.25)
            project(fixture LANGUAGES C CXX)
            add_library(fixture STATIC first.cpp leans.cpp own.cpp plain.c)
            add_library(unbuilt OBJECT EXCLUDE_FROM_ALL unbuilt/stale.cpp unbuilt/fresh.cpp)
            set_target_properties(unbuilt PROPERTIES UNITY_BUILD OFF)
            """))
        self.build = self.root / "build"
        subprocess.run(["cmake", "-S", self.source, "-B", self.build, "-G", "Ninja", "-DCMAKE_UNITY_BUILD=ON",
                        "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"], check=True, stdout=subprocess.DEVNULL)

    def tearDown(self):
        self.dir.cleanup()

    def check(self, build, *options):
        return subprocess.run([sys.executable, SCRIPT, build, "--jobs", "2", *options], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)

    def test_a_source_that_leans_on_the_one_before_fails(self):
        done = self.check(self.build)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn(f"{self.source / 'leans.cpp'} does not compile on its own", done.stdout)
        self.assertIn(f"{self.source / 'leans.cpp'}:1:6: error:", done.stdout)
        self.assertIn("2 sources checked alone, 1 failed", done.stdout)

    def test_passes_once_the_source_includes_what_it_uses(self):
        (self.source / "leans.cpp").write_text("#include <string>\n" + SOURCES["leans.cpp"])
        done = self.check(self.build)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertIn("2 sources checked alone, 0 failed", done.stdout)

    def test_a_source_the_build_never_compiles_is_checked_whole_when_its_folder_is_named(self):
        (self.source / "leans.cpp").write_text("#include <string>\n" + SOURCES["leans.cpp"])
        built = subprocess.run(["cmake", "--build", self.build], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True)
        self.assertEqual(built.returncode, 0, built.stdout)  # the build does not notice
        self.assertEqual(self.check(self.build).returncode, 0)
        stale = self.source / "unbuilt" / "stale.cpp"
        done = self.check(self.build, "--not-built", self.source / "unbuilt")
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn(f"{stale} does not compile on its own", done.stdout)
        self.assertIn("gone", done.stdout)
        self.assertIn("4 sources checked alone, 1 failed", done.stdout)
        stale.write_text(SOURCES["unbuilt/fresh.cpp"].replace("fresh", "stale"))
        done = self.check(self.build, "--not-built", self.source / "unbuilt")
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertIn("4 sources checked alone, 0 failed", done.stdout)

    def test_a_build_without_unity_units_is_an_error(self):
        plain = self.root / "plain"
        subprocess.run(["cmake", "-S", self.source, "-B", plain, "-G", "Ninja", "-DCMAKE_UNITY_BUILD=OFF",
                        "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"], check=True, stdout=subprocess.DEVNULL)
        done = self.check(plain)
        self.assertEqual(done.returncode, 2, done.stdout)
        self.assertIn("nothing to check", done.stdout)


if __name__ == "__main__":
    unittest.main()
