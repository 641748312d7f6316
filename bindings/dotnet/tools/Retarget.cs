// SPDX-License-Identifier: MIT

// Retarget IN.dll OUT.dll NETSTANDARD.dll: rewrites an assembly compiled against Mono's
// mscorlib so that it references netstandard alone, as an assembly built for netstandard2.0
// does. Debian's Mono has no netstandard reference assembly to compile against, but its
// netstandard facade lists, as type forwards, every type that netstandard 2.0 holds: each type
// the assembly uses is looked up there, and one that netstandard lacks stops the build (it would
// fail to load on .NET and .NET Core). The facade's own name, version and key token become the
// assembly's only reference. The output is deterministic: the same input gives the same bytes.
using System;
using System.Collections.Generic;
using System.IO;
using Mono.Cecil;

namespace Tarnquist.Tools
{
    public static class Retarget
    {
        public static int Main(string[] args)
        {
            if (args.Length != 3)
            {
                Console.Error.WriteLine("usage: Retarget.exe IN.dll OUT.dll NETSTANDARD.dll");
                return 2;
            }
            ModuleDefinition facade = ModuleDefinition.ReadModule(args[2]);
            AssemblyNameReference netstandard = AssemblyNameReference.Parse(facade.Assembly.Name.FullName);
            if (netstandard.Name != "netstandard")
            {
                Console.Error.WriteLine("retarget: " + args[2] + " is " + netstandard.FullName + ", not netstandard");
                return 1;
            }
            var available = new HashSet<string>(StringComparer.Ordinal);
            foreach (ExportedType type in facade.ExportedTypes)
            {
                available.Add(type.FullName);
            }
            foreach (TypeDefinition type in facade.Types)
            {
                available.Add(type.FullName);
            }

            // Read whole into memory, so that the output may replace the input.
            var reading = new ReaderParameters { InMemory = true };
            using (ModuleDefinition module = ModuleDefinition.ReadModule(args[0], reading))
            {
                var missing = new SortedSet<string>(StringComparer.Ordinal);
                foreach (TypeReference type in module.GetTypeReferences())
                {
                    // A nested type takes its scope from the type that declares it.
                    if (type.DeclaringType != null || !(type.Scope is AssemblyNameReference))
                    {
                        continue;
                    }
                    if (!available.Contains(type.FullName))
                    {
                        missing.Add(type.FullName + " (from " + type.Scope.Name + ")");
                    }
                    type.Scope = netstandard;
                }
                if (missing.Count > 0)
                {
                    Console.Error.WriteLine("retarget: netstandard " + netstandard.Version + " has no " +
                                            string.Join(", ", missing));
                    return 1;
                }
                module.AssemblyReferences.Clear();
                module.AssemblyReferences.Add(netstandard);
                module.Write(args[1], new WriterParameters { DeterministicMvid = true });
            }
            return 0;
        }
    }
}
