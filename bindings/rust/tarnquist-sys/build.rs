// SPDX-License-Identifier: MIT
// Links libtarnquist: from the folder that TARNQUIST_LIB_DIR names, or where pkg-config's
// tarnquist.pc says it lies (PKG_CONFIG_PATH for a tree installed with --prefix). The pkg-config
// command is run directly, so the crate needs no other crate to build. With TARNQUIST_STATIC=1
// the static library is linked in, with what tarnquist.pc's Libs.private name (the C++ runtime
// that carries a log sink's exception through the library's call).
use std::env;
use std::process::Command;

fn main() {
    println!("cargo:rerun-if-env-changed=TARNQUIST_LIB_DIR");
    println!("cargo:rerun-if-env-changed=TARNQUIST_STATIC");
    println!("cargo:rerun-if-env-changed=PKG_CONFIG");
    println!("cargo:rerun-if-env-changed=PKG_CONFIG_PATH");
    let statically = env::var_os("TARNQUIST_STATIC").map_or(false, |value| value == "1");
    let library = if statically { "static=tarnquist" } else { "tarnquist" };
    if let Some(dir) = env::var_os("TARNQUIST_LIB_DIR") {
        println!("cargo:rustc-link-search=native={}", dir.to_string_lossy());
        println!("cargo:rustc-link-lib={}", library);
        if statically {
            // tarnquist.pc's Libs.private, for a folder given without it.
            let private: &[&str] =
                if env::var("CARGO_CFG_WINDOWS").is_ok() { &["ws2_32", "stdc++"] } else { &["stdc++", "pthread"] };
            for name in private {
                println!("cargo:rustc-link-lib={}", name);
            }
        }
        return;
    }
    let pkg_config = env::var_os("PKG_CONFIG").unwrap_or_else(|| "pkg-config".into());
    let mut arguments = vec!["--libs", "tarnquist"];
    if statically {
        arguments.insert(0, "--static");
    }
    match Command::new(&pkg_config).args(&arguments).output() {
        Ok(out) if out.status.success() => {
            for flag in String::from_utf8_lossy(&out.stdout).split_whitespace() {
                if let Some(dir) = flag.strip_prefix("-L") {
                    println!("cargo:rustc-link-search=native={}", dir);
                } else if let Some(name) = flag.strip_prefix("-l") {
                    println!("cargo:rustc-link-lib={}", if name == "tarnquist" { library } else { name });
                }
            }
        }
        _ => {
            // An installed library without its development files still links from the
            // linker's own folders; say why, in case it does not.
            println!(
                "cargo:warning=pkg-config knows no tarnquist (install libtarnquist-dev, or set \
                 PKG_CONFIG_PATH or TARNQUIST_LIB_DIR); linking -l{} from the default folders",
                library
            );
            println!("cargo:rustc-link-lib={}", library);
        }
    }
}
