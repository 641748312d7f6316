// SPDX-License-Identifier: MIT

// Loads the Windows library that matches the process before the first call into it, for .NET
// Framework. A .NET Framework program takes nothing from the package's runtimes folder: the
// package's Tarnquist.targets copies each Windows DLL into the program's output instead, into a
// folder named for its processor (x64\tarnquist.dll, x86\tarnquist.dll), since an AnyCPU program
// learns its bitness only when it starts. P/Invoke would look for tarnquist.dll beside the
// program and then along the system's search path, never in those folders; once the matching
// file is loaded by its full path, Windows hands that module to P/Invoke's "tarnquist" by name.
// .NET Core and .NET 5 and later find the library in runtimes\<rid>\native\ themselves: beside
// their assembly there is no such folder, and nothing is loaded here.
using System;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Tarnquist
{
    internal static class LibraryPreload
    {
        private const string FileName = "tarnquist.dll";

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, ExactSpelling = true, SetLastError = true)]
        private static extern IntPtr LoadLibraryExW(string path, IntPtr reserved, uint flags);

        /// <summary>Loads the DLL for this process's bitness from its folder beside this
        /// assembly, where there is one. Only on Windows. It never stops the binding: where it
        /// finds or loads nothing, P/Invoke searches as it always does, and its
        /// DllNotFoundException names the library.</summary>
        internal static void Run()
        {
            if (Environment.OSVersion.Platform != PlatformID.Win32NT)
            {
                return;
            }
            try
            {
                foreach (string folder in Folders(typeof(LibraryPreload).Assembly))
                {
                    string path = PathFor(folder, IntPtr.Size);
                    if (path != null && File.Exists(path))
                    {
                        LoadLibraryExW(path, IntPtr.Zero, 0);
                        return;
                    }
                }
            }
            catch (Exception)
            {
                // A path the runtime refuses, a host without file locations: nothing to load.
            }
        }

        /// <summary>The folders the DLL's processor folders are looked for in: the assembly's
        /// own, then the one it was in before its host copied it away to run it (ASP.NET and
        /// test runners on .NET Framework "shadow copy" assemblies, but not the folders beside
        /// them). Null for either that is no local folder; an assembly loaded from bytes has no
        /// location.</summary>
        internal static string[] Folders(Assembly assembly)
        {
            var codeBase = new Uri(assembly.CodeBase);
            return new[] { FolderOf(assembly.Location), codeBase.IsFile ? FolderOf(codeBase.LocalPath) : null };
        }

        private static string FolderOf(string file)
        {
            return string.IsNullOrEmpty(file) ? null : Path.GetDirectoryName(file);
        }

        /// <summary>The full path of the DLL for a process with pointers of pointerSize bytes,
        /// in the processor's folder below folder; null where folder is no full path (an
        /// assembly loaded from bytes has none), so that nothing is ever looked for relative to
        /// the current directory.</summary>
        internal static string PathFor(string folder, int pointerSize)
        {
            if (string.IsNullOrEmpty(folder) || !Path.IsPathRooted(folder))
            {
                return null;
            }
            return Path.Combine(Path.Combine(folder, pointerSize == 8 ? "x64" : "x86"), FileName);
        }
    }
}
