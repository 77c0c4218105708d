/* TokenShim.c: a PKCS#11 module for the signing tests: SoftHSM2's, but for what TOKEN_SHIM
 * asks. "hang-initialize", "hang-login" or "hang-sign" never returns from that call, as a
 * token that stops answering, and makes the file TOKEN_HANGING, where it is set, as it starts
 * to hang, ignoring TERM where TOKEN_IGNORES_TERM is set; "locked", "final-try" or
 * "count-low" shows the user PIN so in the token's flags.
 * Each C_Login is counted, a line in the file TOKEN_LOGINS. */
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static CK_FUNCTION_LIST shim;
static CK_FUNCTION_LIST_PTR softhsm;

static int Asked(const char* what) {
    const char* asked = getenv("TOKEN_SHIM");
    return asked && strcmp(asked, what) == 0;
}

static void HangIf(const char* what) {
    if (!Asked(what)) return;
    FILE* hanging = getenv("TOKEN_HANGING") ? fopen(getenv("TOKEN_HANGING"), "w") : NULL;
    if (hanging) fclose(hanging);
    if (getenv("TOKEN_IGNORES_TERM")) signal(SIGTERM, SIG_IGN);
    for (;;) pause();
}

static CK_RV Initialize(CK_VOID_PTR args) {
    HangIf("hang-initialize");
    return softhsm->C_Initialize(args);
}

static CK_RV GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info) {
    const CK_RV rv = softhsm->C_GetTokenInfo(slot, info);
    if (Asked("locked")) info->flags |= CKF_USER_PIN_LOCKED;
    if (Asked("final-try")) info->flags |= CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_COUNT_LOW;
    if (Asked("count-low")) info->flags |= CKF_USER_PIN_COUNT_LOW;
    return rv;
}

static CK_RV Login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin,
                   CK_ULONG length) {
    FILE* logins = getenv("TOKEN_LOGINS") ? fopen(getenv("TOKEN_LOGINS"), "a") : NULL;
    if (logins) {
        fputs("login\n", logins);
        fclose(logins);
    }
    HangIf("hang-login");
    return softhsm->C_Login(session, user, pin, length);
}

static CK_RV SignInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key) {
    HangIf("hang-sign");
    return softhsm->C_SignInit(session, mechanism, key);
}

CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    void* module = dlopen("/usr/lib/softhsm/libsofthsm2.so", RTLD_NOW);
    CK_C_GetFunctionList get = module ? (CK_C_GetFunctionList)dlsym(module, "C_GetFunctionList") : NULL;
    if (!get || get(&softhsm) != CKR_OK) return CKR_GENERAL_ERROR;
    shim = *softhsm;
    shim.C_Initialize = Initialize;
    shim.C_GetTokenInfo = GetTokenInfo;
    shim.C_Login = Login;
    shim.C_SignInit = SignInit;
    *list = &shim;
    return CKR_OK;
}
