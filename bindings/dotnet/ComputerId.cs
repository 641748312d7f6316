// SPDX-License-Identifier: MIT

// The Computer ID of this machine, computed in-process by libtarnquist through P/Invoke. The
// library decides everything; this file converts .NET strings to NUL-terminated UTF-8 bytes and
// its statuses to exceptions. Only blittable types cross the boundary (byte arrays, integers and
// pointers), so no marshaling default of any runtime changes what the library receives: .NET
// Framework 4.x, Mono and modern .NET pass the same bytes.
using System;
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
            int capacity = 64 * 1024;
            for (int attempt = 0; attempt < 3; attempt++)
            {
                byte[] buffer = new byte[capacity];
                UIntPtr size = new UIntPtr((uint)capacity);
                int status = tarnquist_explain(flags, buffer, ref size);
                if (status == (int)Status.Buffer)
                {
                    // The machine may have grown between two tries.
                    capacity = (int)size.ToUInt32() + (int)size.ToUInt32() / 4;
                    continue;
                }
                if (status != (int)Status.Ok)
                {
                    // A report comes with success alone: any other status, a positive one too
                    // (which tarnquist_explain never gives), is the library's error.
                    throw new TarnquistException((Status)status);
                }
                return System.Text.Encoding.ASCII.GetString(buffer, 0, (int)size.ToUInt32());
            }
            throw new TarnquistException(Status.Buffer);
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
