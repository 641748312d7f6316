// The .NET package's assembly as a vendor's program uses it, run with Mono by
// scripts/bindings-test.sh:
//   BindingTest.exe real   beside the packaged libtarnquist.so: the program's identifier in both
//                          modes (TARNQUIST_PROGRAM), verify and compare against the C library's
//                          answers (TARNQUIST_REFERENCE on TARNQUIST_CASES)
//   BindingTest.exe fake   beside tests/bindings/fake_library.c built as libtarnquist.so: the
//                          statuses a real machine rarely gives
// Ends with the line "N passed, N failed".
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;
using Tarnquist;

static class BindingTest
{
    // Pinned by the golden tests: the office desktop in host mode, and a random first part.
    const string Known = "Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm";
    const string RandomId = "0412-0007-9998-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4";

    static int passed;
    static int failed;

    static void Check(string what, bool ok, string detail = "")
    {
        if (ok)
        {
            passed++;
        }
        else
        {
            failed++;
            Console.WriteLine("FAILED: " + what + (detail.Length > 0 ? ": " + detail : ""));
        }
    }

    // The status of the TarnquistException that call throws, or null when it throws none.
    static TarnquistException Thrown(Action call)
    {
        try
        {
            call();
        }
        catch (TarnquistException e)
        {
            return e;
        }
        return null;
    }

    static bool Throws<T>(Action call) where T : Exception
    {
        try
        {
            call();
        }
        catch (T)
        {
            return true;
        }
        return false;
    }

    static string ProgramLine(string arguments)
    {
        var start = new ProcessStartInfo(Environment.GetEnvironmentVariable("TARNQUIST_PROGRAM"), arguments)
        {
            UseShellExecute = false,
            RedirectStandardOutput = true,
        };
        using (var process = Process.Start(start))
        {
            string output = process.StandardOutput.ReadToEnd();
            process.WaitForExit();
            return output.Substring("ComputerID: ".Length).TrimEnd('\n');
        }
    }

    static void SameAsProgram(Mode mode, string arguments)
    {
        string expected = ProgramLine(arguments);
        string id;
        Status status;
        bool given = ComputerId.TryGet(mode, out id, out status);
        TarnquistException error = Thrown(() => ComputerId.Get(mode));
        string what = mode.ToString();
        if (expected == "Cannot get ComputerID")
        {
            Check(what + ": TryGet fails with Unavailable", !given && status == Status.Unavailable && id == null);
            Check(what + ": Get throws Unavailable", error != null && error.Status == Status.Unavailable && !(error is RandomIdentifierException));
        }
        else if (expected.Substring(40, 4) == "MDBj")
        {
            // A random first part, and the check field over it, differ from run to run; the rest does not.
            Check(what + ": TryGet gives the random identifier with false",
                  !given && status == Status.Random && id.Substring(19, 25) == expected.Substring(19, 25) && ComputerId.Verify(id) == 12, id);
            var random = error as RandomIdentifierException;
            Check(what + ": Get throws RandomIdentifierException",
                  random != null && random.Identifier.Substring(19, 25) == expected.Substring(19, 25) && ComputerId.Verify(random.Identifier) == 12);
        }
        else
        {
            Check(what + ": TryGet gives the program's identifier", given && status == Status.Ok && id == expected, id + " / " + expected);
            Check(what + ": Get gives it", error == null && ComputerId.Get(mode) == expected);
        }
    }

    // A line of tests/bindings/cases.txt: the text between its quotes, its escapes undone.
    static string Unquote(string line)
    {
        var text = new StringBuilder();
        for (int i = 1; i + 1 < line.Length; i++)
        {
            char c = line[i];
            if (c == '\\' && i + 2 < line.Length)
            {
                c = line[++i];
                c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
            }
            text.Append(c);
        }
        return text.ToString();
    }

    static string Answer(Func<uint> call)
    {
        try
        {
            return "0 " + call();
        }
        catch (TarnquistException e)
        {
            return (int)e.Status + " 0";
        }
    }

    static void SameAsLibrary()
    {
        string inputs = Environment.GetEnvironmentVariable("TARNQUIST_CASES");
        var texts = new List<string>();
        foreach (string line in File.ReadAllText(inputs, Encoding.UTF8).Split('\n'))
        {
            if (line.Trim().Length > 0 && !line.StartsWith("#"))
            {
                texts.Add(Unquote(line));
            }
        }
        var actual = new List<string>();
        for (int i = 0; i < texts.Count; i++)
        {
            string text = texts[i];
            actual.Add("verify " + i + " " + Answer(() => ComputerId.Verify(text)));
        }
        for (int i = 0; i < texts.Count; i++)
        {
            for (int j = 0; j < texts.Count; j++)
            {
                string a = texts[i], b = texts[j];
                actual.Add("compare " + i + " " + j + " " + Answer(() => (uint)ComputerId.Compare(a, b)));
            }
        }
        var start = new ProcessStartInfo(Environment.GetEnvironmentVariable("TARNQUIST_REFERENCE"), "\"" + inputs + "\"")
        {
            UseShellExecute = false,
            RedirectStandardOutput = true,
        };
        string[] expected;
        using (var process = Process.Start(start))
        {
            expected = process.StandardOutput.ReadToEnd().TrimEnd('\n').Split('\n');
            process.WaitForExit();
        }
        Check("reference.c answered every text and pair", texts.Count > 20 && expected.Length == texts.Count * (texts.Count + 1));
        for (int i = 0; i < expected.Length && i < actual.Count; i++)
        {
            // A random identifier's verdict is status 1 with flags 12; Verify gives the flags alone.
            string line = expected[i].StartsWith("verify ") ? System.Text.RegularExpressions.Regex.Replace(expected[i], "^(verify [0-9]+) 1 ", "$1 0 ") : expected[i];
            Check("the C library's answer: " + line, actual[i] == line, actual[i]);
        }
    }

    static void Real()
    {
        SameAsProgram(Mode.Host, "");
        SameAsProgram(Mode.Adapter, "-m");

        string id;
        Status status;
        Check("an unknown mode is the library's Argument status",
              !ComputerId.TryGet((Mode)7, out id, out status) && status == Status.Argument && id == null);
        TarnquistException unknownMode = Thrown(() => ComputerId.Get((Mode)7));
        Check("Get throws it", unknownMode != null && unknownMode.Status == Status.Argument && unknownMode.Message.Length > 0);

        Check("Version", System.Text.RegularExpressions.Regex.IsMatch(ComputerId.Version, @"^\d+\.\d+\.\d+$"), ComputerId.Version);
        string hostLine = ProgramLine("");
        string report = ComputerId.Explain();
        Check("Explain gives the report's JSON, masked",
            report.StartsWith("{\"schema\":\"tarnquist-report/1\",\"values\":\"masked\""), report.Substring(0, Math.Min(80, report.Length)));
        Check("the report names the program's host identifier",
            hostLine == "Cannot get ComputerID" || hostLine.Substring(40, 4) == "MDBj" ||
            report.Contains("\"identifier\":\"" + hostLine + "\""), hostLine);
        Check("Explain as text, values whole",
            ComputerId.Explain(full: true, text: true).StartsWith("tarnquist report (tarnquist-report/1), values shown whole"));
        Check("Verify of a known identifier", ComputerId.Verify(Known) == 4);
        Check("Verify of its whole line", ComputerId.Verify("ComputerID: " + Known + "\r\n") == 4);
        Check("Verify of a random identifier", ComputerId.Verify(RandomId) == 12);
        Check("Compare with itself", ComputerId.Compare(Known, Known) == (Match.First | Match.Second));
        Check("Compare of random identifiers", ComputerId.Compare(RandomId, RandomId) == Match.Second);

        var errors = new[]
        {
            Tuple.Create<Action, Status>(() => ComputerId.Verify(Known.Substring(0, 48) + "n"), Status.Check),
            Tuple.Create<Action, Status>(() => ComputerId.Verify(Known.Substring(0, 48)), Status.Malformed),
            Tuple.Create<Action, Status>(() => ComputerId.Verify("Cannot get ComputerID"), Status.Unavailable),
            Tuple.Create<Action, Status>(() => ComputerId.Compare(Known, "nonsense"), Status.Malformed),
            // Cut at the NUL, the library would see a valid identifier: the text as given is not one.
            Tuple.Create<Action, Status>(() => ComputerId.Verify(Known + "\0garbage"), Status.Malformed),
            Tuple.Create<Action, Status>(() => ComputerId.Compare(Known, Known + "\0"), Status.Malformed),
        };
        foreach (var error in errors)
        {
            TarnquistException e = Thrown(error.Item1);
            Check("throws " + error.Item2, e != null && e.Status == error.Item2 && e.Message.Length > 0, e == null ? "nothing" : e.Status.ToString());
        }
        Check("Verify(null) is an ArgumentNullException", Throws<ArgumentNullException>(() => ComputerId.Verify(null)));
        Check("Compare(a, null) is an ArgumentNullException", Throws<ArgumentNullException>(() => ComputerId.Compare(Known, null)));

        SameAsLibrary();
    }

    [DllImport("libc", EntryPoint = "setenv")]
    static extern int SetEnv(byte[] name, byte[] value, int overwrite);

    // The fake library reads its answer from the process's own environment at each call.
    static void Fake(string name, string value)
    {
        SetEnv(Encoding.ASCII.GetBytes(name + "\0"), Encoding.ASCII.GetBytes(value + "\0"), 1);
    }

    static void WithFakeLibrary()
    {
        Check("the fake library is loaded", ComputerId.Version == "0.0.0-fake", ComputerId.Version);
        var cases = new[]
        {
            Tuple.Create("unavailable", Status.Unavailable),
            Tuple.Create("system", Status.System),
            Tuple.Create("-7", Status.Recursive),
            // Statuses this version does not name still fail, under their numbers.
            Tuple.Create("-9", (Status)(-9)),
            Tuple.Create("5", (Status)5),
        };
        foreach (var c in cases)
        {
            Fake("TARNQUIST_FAKE", c.Item1);
            string id;
            Status status;
            Check(c.Item1 + ": TryGet", !ComputerId.TryGet(Mode.Adapter, out id, out status) && status == c.Item2 && id == null);
            TarnquistException e = Thrown(() => ComputerId.Get(Mode.Adapter));
            Check(c.Item1 + ": Get throws it with the library's sentence",
                  e != null && e.Status == c.Item2 && e.Message == "fake status " + (int)c.Item2 && !(e is RandomIdentifierException),
                  e == null ? "nothing" : e.Status + " " + e.Message);
        }

        Fake("TARNQUIST_FAKE", "random");
        string randomId;
        Status randomStatus;
        Check("random: TryGet gives the identifier with false",
              !ComputerId.TryGet(Mode.Host, out randomId, out randomStatus) && randomStatus == Status.Random && randomId == RandomId);
        var random = Thrown(() => ComputerId.Get()) as RandomIdentifierException;
        Check("random: Get throws RandomIdentifierException with the identifier",
              random != null && random.Status == Status.Random && random.Identifier == RandomId);

        Fake("TARNQUIST_FAKE", "buffer");
        Check("an identifier longer than the first buffer is fetched whole", ComputerId.Get() == new string('b', 99));

        Fake("TARNQUIST_FAKE_CHECK", "1");
        Check("Verify of a valid random identifier gives its flags", ComputerId.Verify(Known) == 4);
        Check("Compare passes the bits on", ComputerId.Compare(Known, Known) == (Match.First | Match.Second));
        foreach (int status in new[] { 2, -7, -9 })
        {
            Fake("TARNQUIST_FAKE_CHECK", status.ToString());
            TarnquistException verify = Thrown(() => ComputerId.Verify(Known));
            TarnquistException compare = Thrown(() => ComputerId.Compare(Known, Known));
            Check("Verify and Compare throw status " + status,
                  verify != null && (int)verify.Status == status && compare != null && (int)compare.Status == status);
        }
    }

    static int Main(string[] args)
    {
        if (args.Length == 1 && args[0] == "real")
        {
            Real();
        }
        else if (args.Length == 1 && args[0] == "fake")
        {
            WithFakeLibrary();
        }
        else
        {
            Console.Error.WriteLine("usage: BindingTest.exe real|fake");
            return 2;
        }
        Console.WriteLine(args[0] + ": " + passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }
}
