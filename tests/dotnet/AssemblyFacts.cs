// Prints what .NET and Windows read of an assembly's identity, one "name value" line each: the
// version it is bound by, its file and informational versions, its copyright, the framework it
// was built for, and each assembly it references.
using System;
using System.Reflection;
using System.Runtime.Versioning;

static class AssemblyFacts
{
    static string Attribute<T>(Assembly assembly, Func<T, string> value) where T : Attribute
    {
        var found = (T)System.Attribute.GetCustomAttribute(assembly, typeof(T));
        return found == null ? "(none)" : value(found);
    }

    static int Main(string[] arguments)
    {
        var assembly = Assembly.LoadFrom(arguments[0]);
        Console.WriteLine("Version " + assembly.GetName().Version);
        Console.WriteLine("FileVersion " + Attribute<AssemblyFileVersionAttribute>(assembly, a => a.Version));
        Console.WriteLine("InformationalVersion " +
                          Attribute<AssemblyInformationalVersionAttribute>(assembly, a => a.InformationalVersion));
        Console.WriteLine("Copyright " + Attribute<AssemblyCopyrightAttribute>(assembly, a => a.Copyright));
        Console.WriteLine("TargetFramework " + Attribute<TargetFrameworkAttribute>(assembly, a => a.FrameworkName));
        foreach (AssemblyName reference in assembly.GetReferencedAssemblies())
        {
            Console.WriteLine("Reference " + reference.FullName);
        }
        return 0;
    }
}
