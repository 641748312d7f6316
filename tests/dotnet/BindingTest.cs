// The .NET package's assembly as a vendor's program uses it, run with Mono by
// scripts/bindings-test.sh:
//   BindingTest.exe real   beside the packaged libtarnquist.so: the program's identifier in both
//                          modes (TARNQUIST_PROGRAM), verify and compare against the C library's
//                          answers (TARNQUIST_REFERENCE on TARNQUIST_CASES)
//                          and Explain against the C library's report on every flag combination
//                          (TARNQUIST_REFERENCE explain FLAGS)
//   BindingTest.exe fake   beside tests/bindings/fake_library.c built as libtarnquist.so: the
//                          statuses a real machine rarely gives, and Explain against what the C
//                          interface gets from the stand-in (TARNQUIST_FAKE_REFERENCE) on each of
//                          its answers (TARNQUIST_EXPLAIN_CASES)
// Both: Receipt, AppId and MatchReceipts against the C interface's answers on
// TARNQUIST_RECEIPT_CASES (reference receipts|match), through the library or the stand-in.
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

    // The report's flags: 1 whole values, 2 text.
    static readonly int[] FlagCombinations = { 0, 1, 2, 3 };
    // An identifier whose first part is the random group; the check field over it changes with it.
    static readonly System.Text.RegularExpressions.Regex RandomGroup =
        new System.Text.RegularExpressions.Regex("[0-9]{4}-[0-9]{4}-[0-9]{4}-[0-9]{4}-((?:[A-Za-z0-9+/]{4}-){4}MDBj-)[A-Za-z0-9+/]{4}");

    // What `reference explain FLAGS` got from the C interface: "report " and the report, or
    // "status " and the error's number. answer, when given, is the stand-in's.
    static string CInterfaceReport(string reference, int flags, string answer = null)
    {
        var start = new ProcessStartInfo(reference, "explain " + flags)
        {
            UseShellExecute = false,
            RedirectStandardOutput = true,
        };
        if (answer != null)
        {
            start.EnvironmentVariables["TARNQUIST_FAKE_EXPLAIN"] = answer;
        }
        byte[] output;
        using (var process = Process.Start(start))
        using (var bytes = new MemoryStream())
        {
            process.StandardOutput.BaseStream.CopyTo(bytes);
            process.WaitForExit();
            output = bytes.ToArray();
        }
        int newline = Array.IndexOf(output, (byte)'\n');
        string[] head = Encoding.ASCII.GetString(output, 0, Math.Max(newline, 0)).Split(' ');
        string report = Encoding.ASCII.GetString(output, newline + 1, output.Length - newline - 1);
        if (newline < 0 || head.Length != 2 || report.Length.ToString() != head[1])
        {
            return "the reference printed " + Shown(Encoding.ASCII.GetString(output));
        }
        return head[0] == "0" ? "report " + report : "status " + head[0];
    }

    // Explain's answer in the same terms.
    static string BindingReport(int flags)
    {
        try
        {
            return "report " + ComputerId.Explain(full: (flags & 1) != 0, text: (flags & 2) != 0);
        }
        catch (RandomIdentifierException e)
        {
            return "status " + (int)e.Status + " as a RandomIdentifierException";
        }
        catch (TarnquistException e)
        {
            return "status " + (int)e.Status;
        }
    }

    static string WithoutRandomGroup(string outcome)
    {
        return RandomGroup.Replace(outcome, "####-####-####-####-$1####");
    }

    static string Shown(string outcome)
    {
        return outcome.Length > 300 ? outcome.Substring(0, 300) + "... (" + outcome.Length + " characters)" : outcome;
    }

    static void ExplainSameAsTheCInterface()
    {
        string reference = Environment.GetEnvironmentVariable("TARNQUIST_REFERENCE");
        foreach (int flags in FlagCombinations)
        {
            // Each call computes the report afresh: compared only when the machine gave the same
            // report just before and just after Explain's call.
            bool compared = false;
            for (int attempt = 0; attempt < 5 && !compared; attempt++)
            {
                string before = WithoutRandomGroup(CInterfaceReport(reference, flags));
                string got = WithoutRandomGroup(BindingReport(flags));
                string after = WithoutRandomGroup(CInterfaceReport(reference, flags));
                if (before != after)
                {
                    continue;
                }
                compared = true;
                Check("flags " + flags + ": the library gives a report", before.StartsWith("report ") && before.Length > 7, Shown(before));
                Check("flags " + flags + ": Explain gives the C interface's report", got == before, Shown(got) + " / " + Shown(before));
            }
            Check("flags " + flags + ": the library's report stays the same around one call, within five tries", compared);
        }
    }

    static void ExplainAsTheStandIn()
    {
        string reference = Environment.GetEnvironmentVariable("TARNQUIST_FAKE_REFERENCE");
        var answers = new List<string>();
        foreach (string line in File.ReadAllLines(Environment.GetEnvironmentVariable("TARNQUIST_EXPLAIN_CASES")))
        {
            if (line.Trim().Length > 0 && !line.StartsWith("#"))
            {
                answers.Add(line.Trim());
            }
        }
        Check("the stand-in's answers to explain are read", answers.Count > 10, string.Join(", ", answers));
        int reports = 0, errors = 0;
        foreach (string answer in answers)
        {
            Fake("TARNQUIST_FAKE_EXPLAIN", answer);
            foreach (int flags in FlagCombinations)
            {
                string expected = CInterfaceReport(reference, flags, answer);
                if (expected.StartsWith("report "))
                {
                    reports++;
                }
                else
                {
                    errors++;
                }
                string got = BindingReport(flags);
                Check(answer + ", flags " + flags + ": Explain gives what the C interface gets", got == expected, Shown(got) + " / " + Shown(expected));
            }
        }
        Check("the stand-in gave both reports and errors", reports > 0 && errors > 0, reports + " reports, " + errors + " errors");
    }

    // ---- Receipts, app ids and matches beside the C interface ----------------------------------

    static string ReceiptCasesFile
    {
        get { return Environment.GetEnvironmentVariable("TARNQUIST_RECEIPT_CASES"); }
    }

    // The lines of receipt_cases.txt that start with word, without it.
    static List<string> ReceiptCases(string word)
    {
        var found = new List<string>();
        foreach (string line in File.ReadAllText(ReceiptCasesFile, Encoding.UTF8).Split('\n'))
        {
            string trimmed = line.TrimEnd('\r');
            if (trimmed == word || trimmed.StartsWith(word + " "))
            {
                found.Add(trimmed.Substring(Math.Min(word.Length + 1, trimmed.Length)));
            }
        }
        return found;
    }

    static byte[] Hex(string text)
    {
        var bytes = new byte[text.Length / 2];
        for (int i = 0; i < bytes.Length; i++)
        {
            bytes[i] = Convert.ToByte(text.Substring(2 * i, 2), 16);
        }
        return bytes;
    }

    static string[] ReferenceLines(string reference, string command, string variable = null, string answer = null)
    {
        var start = new ProcessStartInfo(reference, command + " \"" + ReceiptCasesFile + "\"")
        {
            UseShellExecute = false,
            RedirectStandardOutput = true,
            StandardOutputEncoding = Encoding.UTF8,
        };
        if (variable != null)
        {
            start.EnvironmentVariables[variable] = answer;
        }
        using (var process = Process.Start(start))
        {
            string output = process.StandardOutput.ReadToEnd();
            process.WaitForExit();
            return output.TrimEnd('\n').Split('\n');
        }
    }

    // The lines of `reference receipts` through the binding: a receipt is given for status 0 and 1
    // alike, an app id of status 1 as a RandomIdentifierException.
    static List<string> KeyedAnswers()
    {
        var lines = new List<string>();
        List<string> keys = ReceiptCases("key");
        for (int k = 0; k < keys.Count; k++)
        {
            byte[] key = Hex(keys[k]);
            var calls = new[]
            {
                Tuple.Create<string, Func<byte[], Mode, string>>("receipt", (b, m) => ComputerId.Receipt(b, m)),
                Tuple.Create<string, Func<byte[], Mode, string>>("app-id", (b, m) => ComputerId.AppId(b, m)),
            };
            foreach (var call in calls)
            {
                foreach (Mode mode in new[] { Mode.Host, Mode.Adapter })
                {
                    string text;
                    int status = 0;
                    try
                    {
                        text = call.Item2(key, mode);
                    }
                    catch (RandomIdentifierException e)
                    {
                        status = 1;
                        text = e.Identifier;
                    }
                    catch (TarnquistException e)
                    {
                        status = (int)e.Status;
                        text = "";
                    }
                    lines.Add(call.Item1 + " " + k + " " + mode.ToString().ToLowerInvariant() + " " + status + " " + text);
                }
            }
        }
        return lines;
    }

    static readonly System.Text.RegularExpressions.Regex RandomReceipt =
        new System.Text.RegularExpressions.Regex("^(receipt [0-9]+ [a-z]+) 1 ");
    // An app id of a random first part changes on every call.
    static readonly System.Text.RegularExpressions.Regex RandomAppId =
        new System.Text.RegularExpressions.Regex("^(app-id [0-9]+ [a-z]+ 1 tqa1-)[0-9a-f]{64}$");

    static string AsTheBindingGives(string line)
    {
        return RandomAppId.Replace(RandomReceipt.Replace(line, "$1 0 "), "$1(random)");
    }

    // The lines of `reference match` through the binding.
    static List<string> MatchAnswers()
    {
        var receipts = ReceiptCases("receipt").ConvertAll(Unquote);
        var policies = ReceiptCases("policy").ConvertAll(line => Array.ConvertAll(line.Split(' '), int.Parse));
        var lines = new List<string>();
        for (int i = 0; i < receipts.Count; i++)
        {
            for (int j = 0; j < receipts.Count; j++)
            {
                for (int p = 0; p < policies.Count; p++)
                {
                    string head = "match " + i + " " + j + " " + p;
                    MatchResult r;
                    try
                    {
                        r = ComputerId.MatchReceipts(receipts[i], receipts[j], new Policy((PolicyRule)policies[p][0], policies[p][1]));
                    }
                    catch (MatchException e)
                    {
                        lines.Add(head + " " + (int)e.Status + " " + (int)e.Faulty + " 0 0 0 0 0 0 0 0 0 0 0");
                        continue;
                    }
                    var line = new StringBuilder(head + " 0 0");
                    foreach (int n in new[] { r.Accepted ? 1 : 0, (int)r.Parts, r.Kept, r.Added, r.Removed, r.AdaptersKept, r.AdaptersAdded,
                                              r.AdaptersRemoved, (int)r.Processor, (int)r.Disk, r.Changes.Count })
                    {
                        line.Append(" " + n);
                    }
                    foreach (ComponentChange c in r.Changes)
                    {
                        line.Append(" " + (int)c.Kind + ":" + (int)c.Change + ":" + c.Position);
                    }
                    lines.Add(line.ToString());
                }
            }
        }
        return lines;
    }

    static void SameLines(string what, IList<string> got, IList<string> expected)
    {
        int shown = 0;
        for (int i = 0; i < got.Count && i < expected.Count && shown < 10; i++)
        {
            if (got[i] != expected[i])
            {
                Check(what + ": the C interface's line", false, got[i] + " / " + expected[i]);
                shown++;
            }
        }
        Check(what + ": every line given, and no other", got.Count == expected.Count && shown == 0, got.Count + " / " + expected.Count);
    }

    static void ReceiptsSameAsLibrary()
    {
        string reference = Environment.GetEnvironmentVariable("TARNQUIST_REFERENCE");
        bool compared = false;
        // Each call reads the machine afresh: compared when it gave the same just before and after.
        for (int attempt = 0; attempt < 5 && !compared; attempt++)
        {
            var before = Array.ConvertAll(ReferenceLines(reference, "receipts"), AsTheBindingGives);
            var got = KeyedAnswers().ConvertAll(AsTheBindingGives);
            var after = Array.ConvertAll(ReferenceLines(reference, "receipts"), AsTheBindingGives);
            if (string.Join("\n", before) != string.Join("\n", after))
            {
                continue;
            }
            compared = true;
            int empty = ReceiptCases("key").IndexOf("");
            Check("the empty key is refused with the library's status", Array.IndexOf(before, "receipt " + empty + " host -4 ") >= 0);
            SameLines("receipts and app ids", got, before);
        }
        Check("the library's receipts stay the same around one call, within five tries", compared);
    }

    // Pinned by the golden tests: the laptop's receipt under the first vendor's key, with a USB
    // adapter added, and under the second vendor's key.
    const string Laptop = "tqr1.BAMD4T7aS1iL3GgMfYMiDDzlujoPjb_HVpb6hzbOB48b7mKS9RDFH3drnidFaA1AsPbh5Cefm7I9LvNqVK8MbQiGig";
    const string LaptopUsb = "tqr1.BAME4T7aS7MmVtiTQpSPDDzlujoPjb_HVpb6hzbOB48b7mKS9RDFH3drnidFaA1AsPbh5Cefm7I9LvNqVK8M0VG3DiKfAfLLupcb";
    const string LaptopKeyB = "tqr1.BAMDDH-NJmh1XgK61NUbCG4aPuReqrhkixj8x0YsLK7-Av4T-y_9ChmF5s0ayIPKRU_vAMvo-9x7an9fgV3ncIU9Kg";

    static void MatchSameAsLibrary()
    {
        string[] expected = ReferenceLines(Environment.GetEnvironmentVariable("TARNQUIST_REFERENCE"), "match");
        Check("the table holds refusals of each receipt, of two keys and of a policy",
              Array.Exists(expected, l => l.Split(' ')[4] == "-5" && l.Split(' ')[5] == "2") &&
              Array.Exists(expected, l => l.Split(' ')[4] == "-4" && l.Split(' ')[5] == "3") &&
              Array.Exists(expected, l => l.Split(' ')[4] == "-4" && l.Split(' ')[5] == "0"));
        SameLines("match", MatchAnswers(), expected);

        MatchResult added = ComputerId.MatchReceipts(Laptop, LaptopUsb, Policy.Exact);
        Check("an adapter added: refused by Exact, kept 5, one adapter added at 3",
              !added.Accepted && added.Parts == Match.Second && added.Kept == 5 && added.Added == 1 && added.AdaptersKept == 3 &&
              added.Disk == ComponentState.Kept && added.Changes.Count == 1 && added.Changes[0].Kind == ComponentKind.Adapter &&
              added.Changes[0].Change == ComponentState.Added && added.Changes[0].Position == 3);
        Check("DiskAndAdapters(int.MaxValue) asks for every adapter kept",
              ComputerId.MatchReceipts(Laptop, LaptopUsb, Policy.DiskAndAdapters(int.MaxValue)).Accepted);
        var refusals = new[]
        {
            // Cut at the NUL, the library would judge another text: it refuses it, in its order.
            Tuple.Create(Laptop + "\0", Laptop, Policy.Exact, Status.Malformed, Fault.Old),
            Tuple.Create(Laptop, "\0" + Laptop, Policy.Exact, Status.Malformed, Fault.New),
            Tuple.Create(Laptop.Substring(0, 30) + "B" + Laptop.Substring(31), Laptop + "\0", Policy.Exact, Status.Check, Fault.Old),
            Tuple.Create(Laptop + "\0", Laptop, Policy.Components(-1), Status.Argument, Fault.None),
            Tuple.Create(Laptop, LaptopKeyB, Policy.EitherPart, Status.Argument, Fault.Keys),
        };
        foreach (var refusal in refusals)
        {
            var e = Thrown(() => ComputerId.MatchReceipts(refusal.Item1, refusal.Item2, refusal.Item3)) as MatchException;
            Check("MatchReceipts refuses with " + refusal.Item4 + ", faulty " + refusal.Item5,
                  e != null && e.Status == refusal.Item4 && e.Faulty == refusal.Item5 && e.Message.Length > 0,
                  e == null ? "no MatchException" : e.Status + " " + e.Faulty);
        }
        Check("MatchReceipts(null, ...) is an ArgumentNullException", Throws<ArgumentNullException>(() => ComputerId.MatchReceipts(null, Laptop, Policy.Exact)));
        Check("MatchReceipts(..., null) is an ArgumentNullException", Throws<ArgumentNullException>(() => ComputerId.MatchReceipts(Laptop, Laptop, null)));
        Check("Receipt(null) is an ArgumentNullException", Throws<ArgumentNullException>(() => ComputerId.Receipt(null)));
        Check("AppId(null) is an ArgumentNullException", Throws<ArgumentNullException>(() => ComputerId.AppId(null)));
    }

    static void ReceiptsAsTheStandIn()
    {
        string reference = Environment.GetEnvironmentVariable("TARNQUIST_FAKE_REFERENCE");
        var runs = new[]
        {
            Tuple.Create<string, string, string, Func<List<string>>>("fake-receipt", "TARNQUIST_FAKE_RECEIPT", "receipts", KeyedAnswers),
            Tuple.Create<string, string, string, Func<List<string>>>("fake-match", "TARNQUIST_FAKE_MATCH", "match", MatchAnswers),
        };
        foreach (var run in runs)
        {
            List<string> answers = ReceiptCases(run.Item1);
            Check(run.Item1 + ": the stand-in's answers are read", answers.Count > 5);
            foreach (string answer in answers)
            {
                Fake(run.Item2, answer);
                string[] expected = Array.ConvertAll(ReferenceLines(reference, run.Item3, run.Item2, answer),
                                                     line => RandomReceipt.Replace(line, "$1 0 "));
                SameLines(run.Item1 + " " + answer, run.Item4(), expected);
            }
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
        ExplainSameAsTheCInterface();
        ReceiptsSameAsLibrary();
        MatchSameAsLibrary();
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

        ExplainAsTheStandIn();
        ReceiptsAsTheStandIn();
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
