// SPDX-License-Identifier: MIT

// The Computer ID of this machine, computed in-process by libtarnquist through P/Invoke. The
// library decides everything; this file converts .NET strings to NUL-terminated UTF-8 bytes and
// its statuses to exceptions. Only blittable types cross the boundary (byte arrays, integers and
// pointers), so no marshaling default of any runtime changes what the library receives: .NET
// Framework 4.x, Mono and modern .NET pass the same bytes.
using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Runtime.InteropServices;
using System.Text;

namespace Tarnquist
{
    /// <summary>Which second part the identifier carries.</summary>
    public enum Mode
    {
        /// <summary>The first disk's serial number (the program's default).</summary>
        Host,
        /// <summary>One chosen network adapter's address, or the disk's when there is none.</summary>
        Adapter,
    }

    /// <summary>The library's statuses. A status this version does not name keeps its number.</summary>
    public enum Status
    {
        /// <summary>The identifier was given, or is valid.</summary>
        Ok = 0,
        /// <summary>Given or valid, but its first part is the random group that stands in for
        /// missing network adapters: it changes on every call, so never bind a licence to it.</summary>
        Random = 1,
        /// <summary>No identifier can be formed on this machine.</summary>
        Unavailable = -1,
        /// <summary>A buffer was too small (never seen by callers of this class).</summary>
        Buffer = -2,
        /// <summary>The system's network stack did not start.</summary>
        System = -3,
        /// <summary>An argument the library refused, such as an unknown mode.</summary>
        Argument = -4,
        /// <summary>The text is not shaped as an identifier.</summary>
        Malformed = -5,
        /// <summary>The check field does not match: the identifier was altered or mistyped.</summary>
        Check = -6,
        /// <summary>Called from inside the library's own callback.</summary>
        Recursive = -7,
    }

    /// <summary>Which parts of two identifiers name the same machine.</summary>
    [Flags]
    public enum Match
    {
        /// <summary>No part.</summary>
        None = 0,
        /// <summary>The same first part: the same network adapters.</summary>
        First = 1,
        /// <summary>The same second part from the same kind of source.</summary>
        Second = 2,
    }

    /// <summary>A status of the library other than success.</summary>
    public class TarnquistException : Exception
    {
        /// <summary>The library's status.</summary>
        public Status Status { get; private set; }

        /// <summary>An exception for status, with the library's sentence for it.</summary>
        public TarnquistException(Status status) : base(ComputerId.StatusText(status))
        {
            Status = status;
        }
    }

    /// <summary>The identifier's first part is the random group: it changes on every call, so it
    /// must never be bound to a licence.</summary>
    public class RandomIdentifierException : TarnquistException
    {
        /// <summary>The identifier that was computed.</summary>
        public string Identifier { get; private set; }

        /// <summary>An exception that carries the random identifier.</summary>
        public RandomIdentifierException(string identifier) : base(Status.Random)
        {
            Identifier = identifier;
        }
    }

    /// <summary>The rule of a <see cref="Policy"/>. A number this version does not name is handed
    /// to the library, which refuses it (Argument).</summary>
    public enum PolicyRule
    {
        /// <summary>Both parts match, and no component was added or removed.</summary>
        Exact = 0,
        /// <summary>At least one of the identifier's two parts matches.</summary>
        EitherPart = 1,
        /// <summary>Disk 0 kept, and at least Least of the adapters.</summary>
        DiskAndAdapters = 2,
        /// <summary>At least Least components kept, of any kind ("k of n").</summary>
        Components = 3,
    }

    /// <summary>What decides whether a new receipt still names the machine of an old one. A least
    /// larger than the old receipt holds asks for all it holds; a negative one is refused by the
    /// library (Argument).</summary>
    public sealed class Policy
    {
        /// <summary>The rule.</summary>
        public PolicyRule Rule { get; private set; }

        /// <summary>The k of the rules that count; not read by the others.</summary>
        public int Least { get; private set; }

        /// <summary>A policy of rule and least.</summary>
        public Policy(PolicyRule rule, int least)
        {
            Rule = rule;
            Least = least;
        }

        /// <summary>Both parts match, and no component was added or removed.</summary>
        public static readonly Policy Exact = new Policy(PolicyRule.Exact, 0);

        /// <summary>At least one of the identifier's two parts matches.</summary>
        public static readonly Policy EitherPart = new Policy(PolicyRule.EitherPart, 0);

        /// <summary>Disk 0 kept, and at least least of the adapters.</summary>
        public static Policy DiskAndAdapters(int least)
        {
            return new Policy(PolicyRule.DiskAndAdapters, least);
        }

        /// <summary>At least least components kept, of any kind.</summary>
        public static Policy Components(int least)
        {
            return new Policy(PolicyRule.Components, least);
        }
    }

    /// <summary>What became of a component from the old receipt to the new. A number this
    /// version does not name keeps its number.</summary>
    public enum ComponentState
    {
        /// <summary>In both receipts.</summary>
        Kept = 0,
        /// <summary>In the new receipt only.</summary>
        Added = 1,
        /// <summary>In the old receipt only.</summary>
        Removed = 2,
        /// <summary>The disk or processor: another one in its place.</summary>
        Replaced = 3,
        /// <summary>The disk or processor: in neither receipt.</summary>
        Absent = 4,
    }

    /// <summary>The kinds of component.</summary>
    public enum ComponentKind
    {
        /// <summary>The processor.</summary>
        Processor = 1,
        /// <summary>Disk 0.</summary>
        Disk = 2,
        /// <summary>A network adapter whose address is in the first part.</summary>
        Adapter = 3,
    }

    /// <summary>Which receipt kept MatchReceipts from comparing.</summary>
    public enum Fault
    {
        /// <summary>Neither: a policy the library refused.</summary>
        None = 0,
        /// <summary>The old receipt is not one.</summary>
        Old = 1,
        /// <summary>The new receipt is not one.</summary>
        New = 2,
        /// <summary>Both are, but made under different keys.</summary>
        Keys = 3,
    }

    /// <summary>A component added or removed, and its place among the components of its kind in
    /// the receipt that holds it (the new one for an added component, the old one for a removed
    /// one).</summary>
    public sealed class ComponentChange
    {
        /// <summary>Its kind.</summary>
        public ComponentKind Kind { get; private set; }

        /// <summary>Added or Removed.</summary>
        public ComponentState Change { get; private set; }

        /// <summary>Its place among the components of its kind.</summary>
        public int Position { get; private set; }

        internal ComponentChange(ComponentKind kind, ComponentState change, int position)
        {
            Kind = kind;
            Change = change;
            Position = position;
        }
    }

    /// <summary>What MatchReceipts found.</summary>
    public sealed class MatchResult
    {
        /// <summary>The policy accepts the new receipt.</summary>
        public bool Accepted { get; internal set; }
        /// <summary>The parts of the identifier that would still match, as Compare says.</summary>
        public Match Parts { get; internal set; }
        /// <summary>Components in both receipts.</summary>
        public int Kept { get; internal set; }
        /// <summary>In the new one only (a replaced disk counts one added, one removed).</summary>
        public int Added { get; internal set; }
        /// <summary>In the old one only.</summary>
        public int Removed { get; internal set; }
        /// <summary>Adapters in both receipts.</summary>
        public int AdaptersKept { get; internal set; }
        /// <summary>Adapters in the new one only.</summary>
        public int AdaptersAdded { get; internal set; }
        /// <summary>Adapters in the old one only.</summary>
        public int AdaptersRemoved { get; internal set; }
        /// <summary>What became of the processor.</summary>
        public ComponentState Processor { get; internal set; }
        /// <summary>What became of disk 0.</summary>
        public ComponentState Disk { get; internal set; }
        /// <summary>Each change: processor first, then disk, then adapters.</summary>
        public ReadOnlyCollection<ComponentChange> Changes { get; internal set; }
    }

    /// <summary>MatchReceipts could not compare: a receipt that is not one (Malformed, Check),
    /// two of different keys or a refused policy (Argument).</summary>
    public class MatchException : TarnquistException
    {
        /// <summary>The receipt at fault, Keys for two receipts of different keys, None when
        /// neither was.</summary>
        public Fault Faulty { get; private set; }

        /// <summary>An exception for status, with the receipt at fault.</summary>
        public MatchException(Status status, Fault faulty) : base(status)
        {
            Faulty = faulty;
        }
    }

    /// <summary>This machine's identifier, and the checks of identifiers.</summary>
    public static class ComputerId
    {
        private const string Library = "tarnquist";
        // TARNQUIST_ID_SIZE: always enough; a library that ever needed more would answer Buffer
        // with the size, and is asked again.
        private const int IdSize = 50;
        private const int LibraryHost = 1;
        private const int LibraryAdapter = 0;
        // Refused by the library as an unknown mode.
        private const int LibraryUnknownMode = -1;

        // Before the first call into the library, which every public member of this class makes:
        // on .NET Framework for Windows, the DLL that matches the process (LibraryPreload).
        static ComputerId()
        {
            LibraryPreload.Run();
        }

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        private static extern int tarnquist_computer_id(int mode, [Out] byte[] buffer, ref UIntPtr size, IntPtr report);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        private static extern int tarnquist_verify([In] byte[] identifier, out uint flags);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        private static extern int tarnquist_compare([In] byte[] a, [In] byte[] b, out uint matched);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        private static extern IntPtr tarnquist_status_text(int status);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        private static extern IntPtr tarnquist_version();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        private static extern int tarnquist_explain(uint flags, [Out] byte[] buffer, ref UIntPtr size);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        private static extern int tarnquist_receipt([In] byte[] key, UIntPtr keySize, uint flags, [Out] byte[] buffer, ref UIntPtr size);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        private static extern int tarnquist_app_id([In] byte[] key, UIntPtr keySize, int mode, [Out] byte[] buffer, ref UIntPtr size);

        // The policy as its two ints, the result as its bytes: tarnquist_match_result is a size_t
        // and 12 + 3 * 84 ints, read here at their offsets.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        private static extern int tarnquist_match([In] byte[] oldReceipt, [In] byte[] newReceipt, [In] int[] policy, [In, Out] byte[] result);

        // TARNQUIST_RECEIPT_SIZE, TARNQUIST_APP_ID_SIZE, TARNQUIST_RECEIPT_ADAPTER, TARNQUIST_MAX_CHANGES
        private const int ReceiptSize = 490;
        private const int AppIdSize = 70;
        private const uint ReceiptAdapter = 1;
        private const int MaxChanges = 84;

        /// <summary>This machine's identifier (the text after "ComputerID: "), read afresh.</summary>
        /// <exception cref="RandomIdentifierException">The first part is the random group.</exception>
        /// <exception cref="TarnquistException">Any other status but Ok.</exception>
        public static string Get(Mode mode = Mode.Host)
        {
            string id;
            Status status;
            if (TryGet(mode, out id, out status))
            {
                return id;
            }
            if (status == Status.Random)
            {
                throw new RandomIdentifierException(id);
            }
            throw new TarnquistException(status);
        }

        /// <summary>True with the identifier when the status is Ok. Otherwise false with the
        /// status, and with Random the identifier all the same; null after an error.</summary>
        public static bool TryGet(Mode mode, out string id, out Status status)
        {
            int libraryMode = mode == Mode.Host ? LibraryHost : mode == Mode.Adapter ? LibraryAdapter : LibraryUnknownMode;
            byte[] buffer = new byte[IdSize];
            UIntPtr size = new UIntPtr((uint)buffer.Length);
            int result = tarnquist_computer_id(libraryMode, buffer, ref size, IntPtr.Zero);
            if (result == (int)Status.Buffer && size.ToUInt64() > (ulong)buffer.Length)
            {
                buffer = new byte[checked((int)size.ToUInt64())];
                size = new UIntPtr((uint)buffer.Length);
                result = tarnquist_computer_id(libraryMode, buffer, ref size, IntPtr.Zero);
            }
            status = (Status)result;
            bool given = status == Status.Ok || status == Status.Random;
            id = given ? Encoding.UTF8.GetString(buffer, 0, checked((int)size.ToUInt64())) : null;
            return status == Status.Ok;
        }

        /// <summary>The flags value (2, 4 or 12) of a valid identifier, bare or as the whole
        /// "ComputerID: ..." line.</summary>
        /// <exception cref="TarnquistException">Malformed, Check, or Unavailable for the
        /// program's failure line.</exception>
        public static uint Verify(string text)
        {
            uint flags;
            Succeeded(tarnquist_verify(LibraryText(text, "text"), out flags));
            return flags;
        }

        /// <summary>Which parts of two valid identifiers name the same machine.</summary>
        /// <exception cref="TarnquistException">The status of the first one that is not valid.</exception>
        public static Match Compare(string a, string b)
        {
            uint matched;
            Succeeded(tarnquist_compare(LibraryText(a, "a"), LibraryText(b, "b"), out matched));
            return (Match)matched;
        }

        /// <summary>The report of what the library read and decided (docs/report.md): the JSON
        /// document of the schema "tarnquist-report/1" as text (parse it with the JSON reader of
        /// your choice: netstandard2.0 has none), or the same facts as text for a person with
        /// <paramref name="text"/>. Network addresses and the disk's serial number are masked
        /// unless <paramref name="full"/>.</summary>
        /// <exception cref="TarnquistException">The library's status when no report could be
        /// made.</exception>
        public static string Explain(bool full = false, bool text = false)
        {
            uint flags = (full ? 1u : 0u) | (text ? 2u : 0u);
            string report;
            int status = FetchText((byte[] buffer, ref UIntPtr size) => tarnquist_explain(flags, buffer, ref size), 64 * 1024, out report);
            if (status != (int)Status.Ok)
            {
                // A report comes with success alone: any other status, a positive one too
                // (which tarnquist_explain never gives), is the library's error.
                throw new TarnquistException((Status)status);
            }
            return report;
        }

        private delegate int TextCall(byte[] buffer, ref UIntPtr size);

        // The status and text of call(buffer, size), asked again, three times in all, while the
        // library answers that the buffer is too small; the text null unless the status is Ok or
        // Random.
        private static int FetchText(TextCall call, int capacity, out string text)
        {
            for (int attempt = 0; attempt < 3; attempt++)
            {
                byte[] buffer = new byte[capacity];
                UIntPtr size = new UIntPtr((uint)capacity);
                int status = call(buffer, ref size);
                if (status == (int)Status.Buffer)
                {
                    // What it is made of may have grown between two tries.
                    capacity = (int)size.ToUInt32() + (int)size.ToUInt32() / 4;
                    continue;
                }
                text = status == (int)Status.Ok || status == (int)Status.Random
                    ? Encoding.UTF8.GetString(buffer, 0, (int)size.ToUInt32())
                    : null;
                return status;
            }
            text = null;
            return (int)Status.Buffer;
        }

        /// <summary>This machine's receipt under key (docs/receipt.md), of the identifier of
        /// mode, read afresh: "tqr1." and printable ASCII, to be stored whole and compared with
        /// MatchReceipts. key is the vendor's own: any bytes, at least 16 of them. Without network
        /// adapters it is a receipt all the same: it lists no adapter, and its first part never
        /// matches.</summary>
        /// <exception cref="TarnquistException">The library's status, such as Argument for a key
        /// too short.</exception>
        public static string Receipt(byte[] key, Mode mode = Mode.Host)
        {
            if (key == null)
            {
                throw new ArgumentNullException("key");
            }
            uint flags = mode == Mode.Host ? 0u : mode == Mode.Adapter ? ReceiptAdapter : uint.MaxValue;
            string receipt;
            int status = FetchText((byte[] buffer, ref UIntPtr size) =>
                tarnquist_receipt(key, new UIntPtr((uint)key.Length), flags, buffer, ref size), ReceiptSize, out receipt);
            Succeeded(status);
            return receipt;
        }

        /// <summary>This machine's identifier of mode for the holder of key: "tqa1-" and 64
        /// hexadecimal digits, equal under one key exactly when the Computer IDs are, sharing
        /// nothing under two keys.</summary>
        /// <exception cref="RandomIdentifierException">The first part is the random group: the
        /// app id it carries changes on every call.</exception>
        /// <exception cref="TarnquistException">Any other status but Ok.</exception>
        public static string AppId(byte[] key, Mode mode = Mode.Host)
        {
            if (key == null)
            {
                throw new ArgumentNullException("key");
            }
            int libraryMode = mode == Mode.Host ? LibraryHost : mode == Mode.Adapter ? LibraryAdapter : LibraryUnknownMode;
            string appId;
            int status = FetchText((byte[] buffer, ref UIntPtr size) =>
                tarnquist_app_id(key, new UIntPtr((uint)key.Length), libraryMode, buffer, ref size), AppIdSize, out appId);
            if (status == (int)Status.Random)
            {
                throw new RandomIdentifierException(appId);
            }
            if (status != (int)Status.Ok)
            {
                throw new TarnquistException((Status)status);
            }
            return appId;
        }

        /// <summary>Compares a stored receipt with a new one of the same key and judges the new
        /// one by policy. Reads nothing of the machine: a server calls it on what its clients
        /// send.</summary>
        /// <exception cref="MatchException">The two cannot be compared; Faulty names the receipt
        /// at fault.</exception>
        public static MatchResult MatchReceipts(string oldReceipt, string newReceipt, Policy policy)
        {
            if (policy == null)
            {
                throw new ArgumentNullException("policy");
            }
            byte[] oldText = ReceiptText(oldReceipt, "oldReceipt");
            byte[] newText = ReceiptText(newReceipt, "newReceipt");
            int at = IntPtr.Size;
            byte[] result = new byte[at + 4 * (12 + 3 * MaxChanges)];
            if (IntPtr.Size == 8)
            {
                Array.Copy(BitConverter.GetBytes((ulong)result.Length), result, 8);
            }
            else
            {
                Array.Copy(BitConverter.GetBytes((uint)result.Length), result, 4);
            }
            int status = tarnquist_match(oldText, newText, new[] { (int)policy.Rule, policy.Least }, result);
            Func<int, int> field = i => BitConverter.ToInt32(result, at + 4 * i);
            if (status != (int)Status.Ok)
            {
                throw new MatchException((Status)status, (Fault)field(10));
            }
            var changes = new List<ComponentChange>();
            for (int i = 0; i < Math.Min(field(11), MaxChanges); i++)
            {
                changes.Add(new ComponentChange((ComponentKind)field(12 + 3 * i), (ComponentState)field(13 + 3 * i), field(14 + 3 * i)));
            }
            return new MatchResult
            {
                Accepted = field(0) != 0,
                Parts = (Match)field(1),
                Kept = field(2),
                Added = field(3),
                Removed = field(4),
                AdaptersKept = field(5),
                AdaptersAdded = field(6),
                AdaptersRemoved = field(7),
                Processor = (ComponentState)field(8),
                Disk = (ComponentState)field(9),
                Changes = changes.AsReadOnly(),
            };
        }

        // A receipt as NUL-terminated UTF-8. A NUL inside would end it early: it goes as a byte
        // that no receipt holds, so that the library refuses the text as malformed, in its own
        // order (a refused policy first, the old receipt before the new).
        private static byte[] ReceiptText(string text, string name)
        {
            if (text == null)
            {
                throw new ArgumentNullException(name);
            }
            return NulTerminated(text.Replace('\0', '\u0001'));
        }

        /// <summary>The loaded library's version, such as "2.2.0".</summary>
        public static string Version
        {
            get { return FromLibrary(tarnquist_version()); }
        }

        internal static string StatusText(Status status)
        {
            return FromLibrary(tarnquist_status_text((int)status));
        }

        private static void Succeeded(int status)
        {
            if (status != (int)Status.Ok && status != (int)Status.Random)
            {
                throw new TarnquistException((Status)status);
            }
        }

        // The text as NUL-terminated UTF-8. A NUL inside would cut it short, and the library
        // would judge a different text from the caller's: such a text is no identifier.
        private static byte[] LibraryText(string text, string name)
        {
            if (text == null)
            {
                throw new ArgumentNullException(name);
            }
            if (text.IndexOf('\0') >= 0)
            {
                throw new TarnquistException(Status.Malformed);
            }
            return NulTerminated(text);
        }

        private static byte[] NulTerminated(string text)
        {
            byte[] bytes = new byte[Encoding.UTF8.GetByteCount(text) + 1];
            Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        private static string FromLibrary(IntPtr text)
        {
            if (text == IntPtr.Zero)
            {
                return string.Empty;
            }
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0)
            {
                length++;
            }
            byte[] bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }
    }
}
