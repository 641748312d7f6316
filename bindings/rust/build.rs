// SPDX-License-Identifier: MIT
// Links libtarnquist: from the folder that TARNQUIST_LIB_DIR names, or where pkg-config's
// tarnquist.pc says it lies (PKG_CONFIG_PATH for a tree installed with --prefix). The pkg-config
// command is run directly, so the crate needs no other crate to build.
use std::env;
use std::process::Command;

fn main() {
    println!("cargo:rerun-if-env-changed=TARNQUIST_LIB_DIR");
    println!("cargo:rerun-if-env-changed=PKG_CONFIG");
    println!("cargo:rerun-if-env-changed=PKG_CONFIG_PATH");
    if let Some(dir) = env::var_os("TARNQUIST_LIB_DIR") {
        println!("cargo:rustc-link-search=native={}", dir.to_string_lossy());
        println!("cargo:rustc-link-lib=tarnquist");
        return;
    }
    let pkg_config = env::var_os("PKG_CONFIG").unwrap_or_else(|| "pkg-config".into());
    match Command::new(&pkg_config)
        .args(["--libs", "tarnquist"])
        .output()
    {
        Ok(out) if out.status.success() => {
            for flag in String::from_utf8_lossy(&out.stdout).split_whitespace() {
                if let Some(dir) = flag.strip_prefix("-L") {
                    println!("cargo:rustc-link-search=native={}", dir);
                } else if let Some(library) = flag.strip_prefix("-l") {
                    println!("cargo:rustc-link-lib={}", library);
                }
            }
        }
        _ => {
            // An installed library without its development files still links from the
            // linker's own folders; say why, in case it does not.
            println!(
                "cargo:warning=pkg-config knows no tarnquist (install libtarnquist-dev, or set \
                 PKG_CONFIG_PATH or TARNQUIST_LIB_DIR); linking -ltarnquist from the default folders"
            );
            println!("cargo:rustc-link-lib=tarnquist");
        }
    }
}
