/*
 * Pins the receipt and app id that the code must produce for each fake machine of machines.h, in
 * each mode that forms an identifier. The no-adapters machine has only its false-mode entry, so
 * there are seven entries. A test loads the machine through load, runs with adapter_mode and
 * compares both strings as whole texts.
 */
#include "golden_receipts.h"

#include "machines.h"

// Both keys are 32 characters, the length the header gives a vendor's key; the pinned receipts
// were made under KEY_A.
const std::string KEY_A = "tarnquist test key of vendor A!!";
const std::string KEY_B = "another vendor, another key 0123";

const std::array<PinnedReceipt, 7> PINNED_RECEIPTS = {{
    {load_office_desktop, false, "tqr1.BAMB4T7aS148F6Qo1kc_Q6R8EPu7oEqRhrpF54J56e3fvk9jinCs0RYyPRQLQkGUyslT",
     "tqa1-e87cdc4447bc9cc5e461109aaaf0e4c30506e14877d405879bf16df6647a9bdc"},
    {load_office_desktop, true, "tqr1.AgMB4T7aS148F6Qo1kc_MrYgjSuYhYCRhrpF54J56e3fvk9jinCs0RYyPRQLQkGljvdb",
     "tqa1-6c8cb36cf18c2d5c26a05e8c510edf36ea1f6ccb03f704c860342de29c6cd971"},
    {load_laptop, false,
     "tqr1.BAMD4T7aS1iL3GgMfYMiDDzlujoPjb_HVpb6hzbOB48b7mKS9RDFH3drnidFaA1AsPbh5Cefm7I9LvNqVK8MbQiGig",
     "tqa1-d1830c117a7f646bfb222264580522f74785a68f0d95f726698304908ccb5dff"},
    {load_laptop, true,
     "tqr1.AgMD4T7aS1iL3GgMfYMi2O0PtYsheozHVpb6hzbOB48b7mKS9RDFH3drnidFaA1AsPbh5Cefm7I9LvNqVK8MhvHEEg",
     "tqa1-534f3bb59ad39e26f0f85f30950ac14a9b4d3f45f30669a157bf37eae4a589e1"},
    {load_wireless_only, false, "tqr1.BAMB4T7aS2rES9cGqdCzfzahvoj6_8BL8twe55y_Il6YQJArGdC4RBcHLTA8jqPUFdoL",
     "tqa1-f44a11cc07d04375e9be0f6015dc091e091320492a48b1c2da421e2623e551a7"},
    {load_wireless_only, true, "tqr1.AgMB4T7aS2rES9cGqdCzLWmDe668xZdL8twe55y_Il6YQJArGdC4RBcHLTA8jqMxJ1Zz",
     "tqa1-71abe5ec6f5945f908b8006b3ca693924013d912ae0d1594b06142b73fe1e267"},
    {load_no_adapters, false, "tqr1.DAMA4T7aSwAAAAAAAAAAoBSIIWOUbTUssvRG7nOfPeyZ79AbLw4MbU4QJw",
     "tqa1-7ddf09f9391314118aa893e9a3d75d90fdc9a4d3c0bf8da8c0969a608f1c5915"},
}};
